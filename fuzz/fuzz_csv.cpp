// Csv on any bytes: decoding and parsing never crash, every failure is a CsvError naming a line
// of the input, and whatever parses survives being written out and parsed again unchanged.

#include "support.h"

#include "core/transfer/csv.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const int lines = static_cast<int>(bytes.count('\n')) + 1;
    QString text;
    try {
        text = Csv::decode(bytes);
    } catch (const CsvError& error) {
        fuzz::require(error.line() >= 1 && error.line() <= lines, "decode named a line the input does not have");
        return 0;
    }
    std::vector<CsvRecord> records;
    try {
        records = Csv::parse(text);
    } catch (const CsvError& error) {
        fuzz::require(error.line() >= 1, "parse named no line");
        return 0;
    }
    QString written;
    for (const CsvRecord& record : records)
        written += Csv::format_record(record.fields);
    const std::vector<CsvRecord> again = Csv::parse(written);
    fuzz::require(again.size() == records.size(), "a written record count changed");
    for (std::size_t i = 0; i < records.size(); ++i)
        fuzz::require(again[i].fields == records[i].fields, "a written record came back different");
    return 0;
}
