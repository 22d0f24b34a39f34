#pragma once

#include <QByteArray>
#include <QByteArrayView>

struct evp_md_ctx_st;

// SHA-256 through the library's implementation, looked up once for the process: a digest per row
// of a large vault then takes none of the library's locks.
class Sha256 {
public:
    static constexpr qsizetype SIZE = 32;

    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    // Forgets what was added.
    void restart();
    void add(QByteArrayView bytes);
    // The digest of everything added; the object then starts over.
    QByteArray result();

private:
    evp_md_ctx_st* context_;
};
