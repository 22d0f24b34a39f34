#pragma once

#include <QProcessEnvironment>
#include <QStringList>

#include <memory>
#include <vector>

class QCoreApplication;
class QTranslator;

// The languages the screens speak: the program's own texts from the translations built into it,
// and Qt's (the standard buttons of message boxes) from the files Qt installs beside its
// libraries. English, the language of the source texts, needs neither.
class Translations {
public:
    Translations();
    // Uninstalls what it installed.
    ~Translations();
    Translations(const Translations&) = delete;
    Translations& operator=(const Translations&) = delete;

    // The person's languages, most wanted first, as the desktop names them: LANGUAGE's list,
    // unless the locale is the plain C one, which it then cannot override; otherwise the first of
    // LC_ALL, LC_MESSAGES and LANG that is set. Each as Qt names a locale ("de_DE", "fr").
    static QStringList wanted_languages(const QProcessEnvironment& environment);

    // Installs, into app, the first of the wanted languages that this program has been
    // translated into, with Qt's texts in the same language. Returns that language, or an
    // empty string when the screens stay English.
    QString install(QCoreApplication& app, const QStringList& wanted);

    // The languages translated into, besides English.
    static QStringList available();

private:
    std::vector<std::unique_ptr<QTranslator>> installed_;
};
