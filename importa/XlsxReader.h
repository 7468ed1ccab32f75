#pragma once

#include "SheetReader.h"
#include "XmlScanner.h"

#include <memory>
#include <QString>
#include <string>
#include <vector>

struct zip;
struct zip_file;

/// An Office Open XML workbook (.xlsx): the zip is read with libzip, the workbook, its relations and the
/// shared strings at once, a sheet as a stream so that a large list never sits whole in memory.
///
/// The file comes from outside: what it unpacks to is bounded, per part and in total, by a multiple of its
/// own size (see unpackLimits()), so that a small zip that inflates to gigabytes ends at once with a message
/// instead of filling the memory.
class XlsxReader : public SheetReader
{
public:
    explicit XlsxReader(const QString& path);
    ~XlsxReader() override;

    XlsxReader(const XlsxReader&) = delete;
    XlsxReader& operator=(const XlsxReader&) = delete;

    int sheetCount() const override { return int(m_sheets.size()); }
    QString sheetName(int index) const override { return m_sheets.at(size_t(index)).name; }
    void selectSheet(int index) override;
    bool next(SheetRow& row) override;
    int progress() const override;

    struct Limits
    {
        qint64 part = 0;  // bytes one part of the zip may unpack to
        qint64 total = 0; // bytes all the parts read may unpack to together
    };
    /// The limits for a file of fileSize bytes: 100 times its size per part and 200 times in total, at
    /// least 16 and 32 MiB (small lists), at most 256 MiB and 1 GiB.
    static Limits unpackLimits(qint64 fileSize);

private:
    // One part of the zip being read, its unpacked bytes counted against the limits as they come.
    struct Part
    {
        QString name;
        zip_file* file = nullptr;
        qint64 size = 0; // as the zip's directory states it
        qint64 read = 0;
        bool done = false;
    };
    // The shared strings one after the other in a single text: a list of small strings costs a few bytes
    // each rather than a string object each, so their memory stays within a small multiple of the part.
    class SharedStrings
    {
    public:
        void append(const QString& text);
        qsizetype size() const { return qsizetype(m_ends.size()); }
        QString at(qsizetype index) const;

    private:
        QString m_text;
        std::vector<qsizetype> m_ends;
    };

    // Opens name for reading; false when the zip has no such part.
    bool openPart(const QString& name, Part& part);
    static void closePart(Part& part) noexcept;
    // Up to size bytes more of part, 0 at its end.
    qint64 read(Part& part, char* buffer, qint64 size);
    // A scanner of part's XML.
    std::unique_ptr<XmlScanner> scanner(Part& part);
    // Reads the whole of part through handle(scanner, token), which it calls for each token; a malformed
    // part is damaged.
    template <class Handle> void scanPart(Part& part, Handle handle);
    // Counts bytes more of part against the limits.
    void unpacked(const Part& part, qint64 bytes);
    [[noreturn]] void tooDeep(const QString& part) const;
    [[noreturn]] void tooLarge(const QString& what, qint64 limit) const;
    void readWorkbook();
    bool nextRow(SheetRow& row);
    enum class CellType { Number, Shared, Inline, Other };
    // The text of the cell of that type and column whose value m_value holds.
    QString cellText(CellType type, int column);
    void readSharedStrings();
    [[noreturn]] void damaged(const QString& detail) const;

    struct Sheet
    {
        QString name;
        QString entry; // path inside the zip
    };

    QString m_path;
    zip* m_zip = nullptr;
    qint64 m_fileSize = 0;
    Limits m_limits;
    qint64 m_unpacked = 0; // all parts so far
    std::vector<Sheet> m_sheets;
    SharedStrings m_shared;

    Part m_sheet;
    std::unique_ptr<XmlScanner> m_xml;
    std::string m_value; // the cell being read, as the file has it
    struct Recent        // the last cell read in a column
    {
        bool valid = false;
        CellType type = CellType::Number;
        std::string raw;
        QString text;
    };
    std::vector<Recent> m_recent;
    int m_lastRow = 0;
};
