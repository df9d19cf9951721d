/*
 * Implements a binary archive that either appends to a byte buffer (storing, or only counting
 * bytes) or reads from a byte span (loading), with numbers, length-prefixed texts in Windows-1252
 * or UTF-16, element counts and tagged objects. A process-wide registry maps class names to
 * factories. WriteObject writes a class's name the first time the class appears and index tags
 * afterwards. ReadEntry mirrors this by appending class and object entries to m_loaded in the same
 * sequence, so the indices agree. Progress callbacks and the periodic emptying of a count-only
 * buffer both run from OnMark, which fires when the position passes a mark that PlaceMarks sets.
 */
#include "platform/core/Archive.h"
#include <cmath>

#include <algorithm>
#include <bit>
#include <map>
#include <mutex>

namespace zel {

namespace {

// Written for a null pointer; on loading, an object tag with index 0 returns entry 0, whose object
// is null.
constexpr std::uint16_t kNullTag = 0x0000;
// Introduces a class seen for the first time; a schema word, a name-length word and the name bytes
// follow.
constexpr std::uint16_t kNewClassTag = 0xFFFF;
// The high bit of a 16-bit tag marks a class reference rather than an object reference; the low 15
// bits hold the index.
constexpr std::uint16_t kClassTag = 0x8000;
// This tag value means a dword follows, carrying the index and kBigClassTag as its class bit.
// Every index from this value upward takes that form; index 40000, for example, is written as this
// word followed by a dword.
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000;
// Both the storing side (NextMapIndex) and the loading side stop here, so an index always leaves
// the dword's class bit clear.
constexpr std::uint32_t kMaxMapCount = 0x3FFFFFFE;
constexpr std::size_t kMaxClassNameLength = 64;

// Allows 1 to 64 printable ASCII characters with no space. Registration and reading apply the same
// test, so any registered name can be read back.
bool IsValidClassName(std::string_view name) {
    return !name.empty() && name.size() <= kMaxClassNameLength &&
           std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

// The mutex guards factories; std::less<> lets find take a string_view without building a string.
struct Registry {
    std::mutex mutex;
    std::map<std::string, ObjectFactory, std::less<>> factories;
};

// Built on first use so registrations from other files' static initialisers are safe.
Registry& TheRegistry() {
    static Registry registry;
    return registry;
}

// Copies the factory out under the lock, or returns null for an unknown name, so the caller runs
// the factory without holding the lock.
ObjectFactory FindFactory(std::string_view name) {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    auto it = r.factories.find(name);
    return it == r.factories.end() ? nullptr : it->second;
}

// Windows-1252 0x80..0x9F. The five bytes the code page leaves undefined map to
// the C1 control with the same value, as Windows itself converts them.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

// Code points below 0x80 and from 0xA0 to 0xFF keep their value as the byte, so U+00E9 becomes
// byte 0xE9. Other code points are looked up in the table, and any not found become '?'.
char EncodeCodePoint(char32_t cp) {
    if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
    for (unsigned i = 0; i < 32; ++i) {
        if (kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
    }
    return '?';
}

// Chooses 1 to 4 bytes by range. U+00E9, for example, gives 0xC3 0xA9 (0xC0 | 3, then 0x80 |
// 0x29).
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// The code point that starts at utf8[i], and in used the bytes it takes. A
// malformed sequence gives false, used covering its longest valid-looking
// start, so that it becomes one '?' in either encoding.
bool NextCodePoint(std::string_view utf8, std::size_t i, char32_t& cp, std::size_t& used) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    std::size_t length = 0;
    cp = b0;
    unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
    // 0xC0, 0xC1, bytes from 0xF5 up and continuation bytes leave length 0, so they are rejected
    // as lead bytes.
    if (b0 < 0x80) {
        length = 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        cp = b0 & 0x0F;
        if (b0 == 0xE0) lo = 0xA0; // overlong
        if (b0 == 0xED) hi = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        cp = b0 & 0x07;
        if (b0 == 0xF0) lo = 0x90; // overlong
        if (b0 == 0xF4) hi = 0x8F; // above U+10FFFF
    }
    // A rejected lead byte is consumed alone, so the scan always advances by at least one byte.
    used = 1;
    if (length == 0) return false;
    for (; used < length; ++used) {
        // A sequence cut off by the end of the text fails with used covering the bytes present. A
        // trailing 0xE2 0x82, for example, gives used 2 and one '?'.
        if (i + used >= utf8.size()) return false;
        const auto b = static_cast<unsigned char>(utf8[i + used]);
        // Only the second byte carries the narrowed range; every later byte just has to be a
        // continuation byte.
        if (used == 1 ? (b < lo || b > hi) : (b < 0x80 || b > 0xBF)) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    return true;
}

// UTF-16 code units of UTF-8 text; a malformed sequence becomes one '?', as
// in the Windows-1252 form.
std::u16string EncodeUtf16(std::string_view utf8) {
    std::u16string out;
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        std::size_t used = 0;
        const bool valid = NextCodePoint(utf8, i, cp, used);
        i += used;
        if (!valid) {
            out += u'?';
        } else if (cp >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

// UTF-8 of UTF-16 code units; a lone surrogate becomes '?'.
std::string DecodeUtf16(std::u16string_view utf16) {
    std::string out;
    for (std::size_t i = 0; i < utf16.size(); ++i) {
        const char32_t u = utf16[i];
        // A high surrogate combines only with a directly following low surrogate; any other
        // surrogate falls through to '?'.
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
            utf16[i + 1] <= 0xDFFF) {
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (utf16[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            out += '?';
        } else {
            AppendUtf8(out, u);
        }
    }
    return out;
}

} // namespace

// The base class stores and loads no data, so an object of such a class round-trips as its tags
// alone.
void CObject::Serialize(CArchive&) {}

// Throws for a malformed name, a null factory or a second registration of the same name; the map
// is never overwritten.
void RegisterClass(std::string_view name, ObjectFactory factory) {
    if (!IsValidClassName(name))
        throw std::invalid_argument("Invalid class name '" + std::string(name) + "'.");
    if (factory == nullptr) throw std::invalid_argument("No factory for class '" + std::string(name) + "'.");
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    if (!r.factories.emplace(std::string(name), factory).second)
        throw std::logic_error("Class '" + std::string(name) + "' is registered twice.");
}

bool IsClassRegistered(std::string_view name) {
    return FindFactory(name) != nullptr;
}

std::unique_ptr<CObject> CreateRegisteredObject(std::string_view name) {
    ObjectFactory factory = FindFactory(name);
    return factory ? factory() : nullptr;
}

// m_loaded holds class and object entries in one sequence, with entry 0 standing for null.
// ClaimEntry moves owned out while object stays, so later references to the entry still resolve.
struct CArchive::LoadEntry {
    bool isClass = false;
    std::string className;           // class entries
    ObjectFactory factory = nullptr; // class entries
    std::uint32_t classIndex = 0;    // object entries
    CObject* object = nullptr;       // object entries
    std::unique_ptr<CObject> owned;  // object entries nobody has claimed yet
};

CArchive::CArchive() : m_storing(true) {}

// Sets the first mark at once; in count-only mode it is capped at kCountChunk so that the buffer
// gets emptied.
CArchive::CArchive(Storing mode) : m_storing(true), m_countOnly(mode == Storing::CountOnly) {
    PlaceMarks();
}

namespace {
// A count-only archive drops what it holds at this size.
constexpr std::size_t kCountChunk = std::size_t{1} << 20;
} // namespace

// The next report falls at the next multiple of step above the work done. With step 1000 and 2500
// bytes done, that is 3000. With no callback the report point is SIZE_MAX, so no report is due.
void CArchive::SetProgressReport(std::size_t step, ProgressReport report) {
    m_report = std::move(report);
    m_reportStep = std::max<std::size_t>(step, 1);
    const std::size_t done = m_storing ? StoredSize() : m_pos;
    m_nextReport = m_report ? (done / m_reportStep + 1) * m_reportStep : SIZE_MAX;
    PlaceMarks();
}

void CArchive::PlaceMarks() {
    if (m_storing) {
        // On the storing side the bytes already discarded are subtracted from the report point.
        m_outMark = m_nextReport == SIZE_MAX ? SIZE_MAX : m_nextReport - m_discarded;
        if (m_countOnly) m_outMark = std::min(m_outMark, kCountChunk);
    } else {
        m_inMark = m_nextReport;
    }
}

// Several steps passed in one call still give a single report; the next report point then jumps to
// the multiple above done.
void CArchive::OnMark() {
    if (m_countOnly && m_out.size() >= kCountChunk) {
        m_discarded += m_out.size();
        m_out.clear();
    }
    const std::size_t done = m_storing ? StoredSize() : m_pos;
    if (m_report && done >= m_nextReport) {
        m_nextReport = (done / m_reportStep + 1) * m_reportStep;
        m_report(done);
    }
    PlaceMarks();
}

// m_in views the owned bytes. The empty first entry makes index 0 the null reference.
CArchive::CArchive(std::vector<std::uint8_t> data)
    : m_storing(false), m_owned(std::move(data)), m_in(m_owned) {
    m_loaded.emplace_back();
}

CArchive::CArchive(std::span<const std::uint8_t> data) : m_storing(false), m_in(data) {
    m_loaded.emplace_back();
}

CArchive::~CArchive() = default;

void CArchive::RequireStoring() const {
    if (!m_storing) throw std::logic_error("Writing to an archive that is loading.");
}

void CArchive::RequireLoading() const {
    if (m_storing) throw std::logic_error("Reading from an archive that is storing.");
}

// The returned pointer points into the input. It throws EndOfFile rather than reading past the
// input, and runs OnMark once the position passes the mark.
const std::uint8_t* CArchive::Take(std::size_t n) {
    RequireLoading();
    if (n > Remaining())
        throw CArchiveException(CArchiveException::Cause::EndOfFile, "Unexpected end of file.");
    const std::uint8_t* p = m_in.data() + m_pos;
    m_pos += n;
    if (m_pos >= m_inMark) OnMark();
    return p;
}

std::uint16_t CArchive::ReadWord() {
    std::uint16_t v;
    GetLE(v);
    return v;
}

std::uint32_t CArchive::ReadDword() {
    std::uint32_t v;
    GetLE(v);
    return v;
}

// Checks only when m_finiteRealsOnly is set. The message depends on whether the archive is storing
// or loading.
void CArchive::CheckFinite(double v) const {
    if (!m_finiteRealsOnly || std::isfinite(v)) return;
    throw CArchiveException(CArchiveException::Cause::BadValue,
                            m_storing ? "Could not save the document: a number in it is not finite."
                                      : "Damaged file: a number in it is not finite.");
}

CArchive& CArchive::operator<<(float v) {
    CheckFinite(v);
    return PutLE(std::bit_cast<std::uint32_t>(v));
}
CArchive& CArchive::operator<<(double v) {
    CheckFinite(v);
    return PutLE(std::bit_cast<std::uint64_t>(v));
}

CArchive& CArchive::operator>>(float& v) {
    v = std::bit_cast<float>(ReadDword());
    CheckFinite(v);
    return *this;
}

CArchive& CArchive::operator>>(double& v) {
    std::uint64_t bits;
    GetLE(bits);
    v = std::bit_cast<double>(bits);
    CheckFinite(v);
    return *this;
}

// Stored() follows every append to m_out so that mark handling can run.
void CArchive::WriteBytes(std::span<const std::uint8_t> bytes) {
    RequireStoring();
    m_out.insert(m_out.end(), bytes.begin(), bytes.end());
    Stored();
}

void CArchive::ReadBytes(std::span<std::uint8_t> out) {
    const std::uint8_t* p = Take(out.size());
    std::copy(p, p + out.size(), out.begin());
}

// ---------------------------------------------------------------------------
// Text

std::string CArchive::EncodeCp1252(std::string_view utf8) {
    // Each code point yields exactly one byte and takes at least one, so the input size bounds the
    // output.
    std::string out;
    out.reserve(utf8.size());
    std::size_t i = 0;
    while (i < utf8.size()) {
        char32_t cp = 0;
        std::size_t used = 0;
        const bool valid = NextCodePoint(utf8, i, cp, used);
        out += valid ? EncodeCodePoint(cp) : '?';
        i += used;
    }
    return out;
}

// Text that is valid UTF-8 throughout comes back unchanged. Any malformed sequence makes the whole
// text count as Windows-1252. "caf" plus a lone 0xE9, for example, fails at its end and becomes
// the UTF-8 of U+00E9.
std::string CArchive::DecodeUtf8OrCp1252(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        char32_t cp = 0;
        std::size_t used = 0;
        if (!NextCodePoint(text, i, cp, used)) return DecodeCp1252(text);
        i += used;
    }
    return std::string(text);
}

std::string CArchive::DecodeCp1252(std::string_view cp1252) {
    std::string out;
    out.reserve(cp1252.size());
    for (char c : cp1252) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out += c;
        } else {
            // Bytes 0x80 to 0x9F come from the table; bytes 0xA0 to 0xFF are the code point of the
            // same value.
            AppendUtf8(out, b < 0xA0 ? kCp1252High[b - 0x80] : char32_t{b});
        }
    }
    return out;
}

// The length prefix of a text: one byte below 0xFF, else 0xFF and a word
// below 0xFFFE, else 0xFF, 0xFFFF and a dword. The word 0xFFFE after 0xFF
// marks a text in UTF-16 (its length prefix follows, in code units): no
// Windows-1252 text has that prefix, so documents that hold only such texts
// keep the bytes they always had.
void CArchive::WriteStringLength(std::size_t n) {
    // For example, 200 takes one byte, 300 takes 0xFF and the word 300, and 70000 takes 0xFF,
    // 0xFFFF and a dword. Word lengths stop below 0xFFFE so that value stays free for the UTF-16
    // marker.
    if (n < 0xFF) {
        PutLE(static_cast<std::uint8_t>(n));
    } else if (n < 0xFFFE) {
        PutLE(std::uint8_t{0xFF});
        PutLE(static_cast<std::uint16_t>(n));
    } else if (n < 0xFFFFFFFF) {
        PutLE(std::uint8_t{0xFF});
        PutLE(std::uint16_t{0xFFFF});
        PutLE(static_cast<std::uint32_t>(n));
    } else {
        throw CArchiveException(CArchiveException::Cause::TooLarge, "Text too long to store.");
    }
}

void CArchive::WriteString(std::string_view utf8) {
    RequireStoring();
    // Encoding and decoding again reproduces utf8 only if nothing was replaced by '?'; that
    // equality is the test for a lossless Windows-1252 form.
    const std::string text = EncodeCp1252(utf8);
    // Text that Windows-1252 holds whole is written in it; any other in
    // UTF-16, so that every character comes back.
    if (DecodeCp1252(text) == utf8) {
        WriteStringLength(text.size());
        m_out.insert(m_out.end(), text.begin(), text.end());
        Stored();
        return;
    }
    // A wide text is the marker 0xFF and 0xFFFE, its length in code units, and then each unit as a
    // word.
    const std::u16string wide = EncodeUtf16(utf8);
    PutLE(std::uint8_t{0xFF});
    PutLE(std::uint16_t{0xFFFE});
    WriteStringLength(wide.size());
    for (char16_t unit : wide)
        PutLE(static_cast<std::uint16_t>(unit));
}

// Only the outermost call passes wide, so a second UTF-16 marker inside the nested length is
// rejected as Unsupported.
std::uint32_t CArchive::ReadStringLength(bool* wide) {
    std::uint8_t shortLength;
    GetLE(shortLength);
    if (shortLength != 0xFF) return shortLength;
    const std::uint16_t word = ReadWord();
    if (word == 0xFFFE) {
        if (!wide || *wide)
            throw CArchiveException(CArchiveException::Cause::Unsupported,
                                    "Unsupported Unicode text in file.");
        *wide = true;
        return ReadStringLength(nullptr);
    }
    // 0xFFFF escapes to a dword length; any other word is the length itself.
    return word == 0xFFFF ? ReadDword() : word;
}

std::string CArchive::ReadString() {
    bool wide = false;
    const std::uint32_t length = ReadStringLength(&wide);
    if (!wide) {
        const std::uint8_t* p = Take(length);
        return DecodeCp1252(std::string_view(reinterpret_cast<const char*>(p), length));
    }
    // Take rejects a length larger than the remaining bytes before the string is sized. Widening
    // to size_t keeps 2 * length from overflowing.
    const std::uint8_t* p = Take(2 * std::size_t{length});
    std::u16string units(length, u'\0');
    for (std::uint32_t k = 0; k < length; ++k)
        units[k] = static_cast<char16_t>(p[2 * k] | (p[2 * k + 1] << 8));
    return DecodeUtf16(units);
}

// ---------------------------------------------------------------------------
// Counts

void CArchive::WriteCount(std::size_t n) {
    RequireStoring();
    // Counts below 0xFFFF take a word; larger ones take 0xFFFF and a dword; counts from 0xFFFFFFFF
    // up throw TooLarge.
    if (n < 0xFFFF) {
        PutLE(static_cast<std::uint16_t>(n));
    } else if (n < 0xFFFFFFFF) {
        PutLE(std::uint16_t{0xFFFF});
        PutLE(static_cast<std::uint32_t>(n));
    } else {
        throw CArchiveException(CArchiveException::Cause::TooLarge, "Too many elements to store.");
    }
}

std::size_t CArchive::ReadCount(std::size_t minBytesPerElement) {
    const std::uint16_t word = ReadWord();
    const std::uint32_t count = word == 0xFFFF ? ReadDword() : word;
    return CheckUnsignedCount(count, minBytesPerElement);
}

// Rejects a count before anything is allocated for it. For example, 1000 elements of at least 8
// bytes with 100 bytes left is a bad count. A minBytesPerElement of 0 skips the size test.
std::size_t CArchive::CheckUnsignedCount(std::uint64_t count, std::size_t minBytesPerElement) const {
    if (count > kMaxCount || (minBytesPerElement > 0 && count > Remaining() / minBytesPerElement))
        ThrowBadCount(std::to_string(count));
    return static_cast<std::size_t>(count);
}

void CArchive::ThrowBadCount(const std::string& count) {
    throw CArchiveException(CArchiveException::Cause::BadCount,
                            "Invalid element count " + count + " in file.");
}

void CArchive::ThrowNullInList() {
    throw CArchiveException(CArchiveException::Cause::BadClass, "Unexpected empty object in file.");
}

// ---------------------------------------------------------------------------
// Tagged objects

std::uint32_t CArchive::NextMapIndex() {
    // Classes and objects share this single sequence of indices, so it must advance exactly as
    // m_loaded grows when loading.
    if (m_mapCount > kMaxMapCount)
        throw CArchiveException(CArchiveException::Cause::TooLarge, "Too many objects to store.");
    return m_mapCount++;
}

void CArchive::WriteIndexTag(std::uint32_t index, bool isClass) {
    // A class reference to index 5, for example, is the word 0x8005.
    if (index < kBigObjectTag) {
        PutLE(static_cast<std::uint16_t>(isClass ? (kClassTag | index) : index));
    } else {
        PutLE(kBigObjectTag);
        PutLE(isClass ? (kBigClassTag | index) : index);
    }
}

void CArchive::WriteObject(const CObject* object) {
    RequireStoring();
    if (object == nullptr) {
        PutLE(kNullTag);
        return;
    }
    // Objects are identified by address. A pointer seen before writes only its index and no data,
    // so shared and cyclic pointers load as one object.
    if (auto it = m_storedObjects.find(object); it != m_storedObjects.end()) {
        WriteIndexTag(it->second, false);
        return;
    }
    const std::string name = object->ClassName();
    if (auto it = m_storedClasses.find(name); it != m_storedClasses.end()) {
        WriteIndexTag(it->second, true);
    } else {
        // Refuse here: a file naming an unregistered class could never be loaded.
        if (!IsClassRegistered(name))
            throw std::logic_error("Class '" + name + "' is not registered for storing.");
        PutLE(kNewClassTag);
        // The schema is always 0, and ReadClassTail rejects any other value.
        PutLE(std::uint16_t{0}); // schema
        // The length fits the word because registered names hold at most 64 characters.
        PutLE(static_cast<std::uint16_t>(name.size()));
        m_out.insert(m_out.end(), name.begin(), name.end());
        Stored();
        // The class takes its index before the object does, matching ReadClassTail pushing the
        // class entry before ReadEntry pushes the object.
        m_storedClasses.emplace(name, NextMapIndex());
    }
    // Indexed before its data so that objects inside it can refer back to it.
    m_storedObjects.emplace(object, NextMapIndex());
    // Serialize both reads and writes, hence not const; stored objects are never const-defined.
    const_cast<CObject*>(object)->Serialize(*this);
}

CObject* CArchive::ReadObject() {
    return EntryObject(ReadEntry(Expectation{}));
}

CObject* CArchive::ReadObject(std::string_view expectedClassName) {
    return EntryObject(ReadEntry(Expectation{expectedClassName, nullptr, expectedClassName}));
}

CObject* CArchive::ReadObject(const ObjectCheck& accepts, std::string_view expectedName) {
    return EntryObject(ReadEntry(Expectation{{}, &accepts, expectedName}));
}

// Index 0 gives null; any other index is one that ReadEntry returned and is in range.
CObject* CArchive::EntryObject(std::uint32_t index) const {
    return index == 0 ? nullptr : m_loaded[index].object;
}

// Ownership can be taken once. A second claim of the same index, or a claim of entry 0, throws
// BadIndex.
std::unique_ptr<CObject> CArchive::ClaimEntry(std::uint32_t index) {
    LoadEntry& entry = m_loaded[index];
    if (!entry.owned)
        throw CArchiveException(CArchiveException::Cause::BadIndex, "Invalid shared object in file.");
    return std::move(entry.owned);
}

void CArchive::CheckExpected(const Expectation& expected, std::uint32_t classIndex,
                             const CObject* object) const {
    const std::string& name = m_loaded[classIndex].className;
    // An empty expected name accepts any class.
    const bool nameOk = expected.className.empty() || expected.className == name;
    // With no object yet, only the name is checked, so a wrong class is refused before its factory
    // runs.
    const bool checkOk = object == nullptr || expected.accepts == nullptr || (*expected.accepts)(*object);
    if (!nameOk || !checkOk) {
        throw CArchiveException(CArchiveException::Cause::BadClass,
                                "Object of class '" + name + "' found where '" +
                                    std::string(expected.expectedName) + "' was expected.");
    }
}

std::uint32_t CArchive::ReadClassTail() {
    // The schema is read first but checked only after the name is known, so the error can name the
    // class.
    const std::uint16_t schema = ReadWord();
    const std::uint16_t length = ReadWord();
    if (length == 0 || length > kMaxClassNameLength)
        throw CArchiveException(CArchiveException::Cause::BadClass, "Invalid class name in file.");
    const std::uint8_t* p = Take(length);
    std::string name(reinterpret_cast<const char*>(p), length);
    if (!IsValidClassName(name))
        throw CArchiveException(CArchiveException::Cause::BadClass, "Invalid class name in file.");
    const ObjectFactory factory = FindFactory(name);
    if (factory == nullptr)
        throw CArchiveException(CArchiveException::Cause::BadClass,
                                "Unknown object class '" + name + "' in file.");
    if (schema != 0) {
        throw CArchiveException(CArchiveException::Cause::BadSchema, "Unexpected file format version " +
                                                                         std::to_string(schema) +
                                                                         " for class '" + name + "'.");
    }
    if (m_loaded.size() > kMaxMapCount)
        throw CArchiveException(CArchiveException::Cause::TooLarge, "Too many objects in file.");
    LoadEntry entry;
    entry.isClass = true;
    entry.className = std::move(name);
    entry.factory = factory;
    m_loaded.push_back(std::move(entry));
    return static_cast<std::uint32_t>(m_loaded.size() - 1);
}

std::uint32_t CArchive::ReadEntry(const Expectation& expected) {
    const std::uint16_t tag = ReadWord();
    std::uint32_t classIndex = 0;
    if (tag == kNewClassTag) {
        classIndex = ReadClassTail();
    } else {
        std::uint32_t index;
        bool isClass;
        if (tag == kBigObjectTag) {
            const std::uint32_t big = ReadDword();
            isClass = (big & kBigClassTag) != 0;
            index = big & ~kBigClassTag;
        } else {
            isClass = (tag & kClassTag) != 0;
            index = tag & ~kClassTag;
        }
        if (!isClass) {
            // Index 0 is the null reference and needs no check.
            if (index == 0) return 0;
            if (index >= m_loaded.size() || m_loaded[index].isClass) {
                throw CArchiveException(CArchiveException::Cause::BadIndex,
                                        "Invalid object reference " + std::to_string(index) + " in file.");
            }
            // A reference to an earlier object returns its index without reading any data, checked
            // against the expectation with that object.
            CheckExpected(expected, m_loaded[index].classIndex, m_loaded[index].object);
            return index;
        }
        // A class reference must name an existing class entry; entry 0 and object entries are
        // refused.
        if (index == 0 || index >= m_loaded.size() || !m_loaded[index].isClass) {
            throw CArchiveException(CArchiveException::Cause::BadIndex,
                                    "Invalid class reference " + std::to_string(index) + " in file.");
        }
        classIndex = index;
    }

    // The class is checked before anything of its data is read.
    CheckExpected(expected, classIndex, nullptr);
    // The depth limit applies before creating the object, bounding the recursion that Serialize
    // drives through ReadObject.
    if (m_depth >= kMaxObjectDepth)
        throw CArchiveException(CArchiveException::Cause::TooDeep, "Objects nested too deeply in file.");
    if (m_loaded.size() > kMaxMapCount)
        throw CArchiveException(CArchiveException::Cause::TooLarge, "Too many objects in file.");

    std::unique_ptr<CObject> created = m_loaded[classIndex].factory();
    if (!created)
        throw std::logic_error("Factory of class '" + m_loaded[classIndex].className + "' made nothing.");
    // The check is repeated on the created object so that an ObjectCheck can inspect it before its
    // data is read.
    CheckExpected(expected, classIndex, created.get());

    CObject* object = created.get();
    LoadEntry entry;
    entry.classIndex = classIndex;
    entry.object = object;
    entry.owned = std::move(created);
    // Indexed before its data so that objects inside it can refer back to it.
    m_loaded.push_back(std::move(entry));
    const auto index = static_cast<std::uint32_t>(m_loaded.size() - 1);

    // The guard undoes the increment even when Serialize throws, so the depth stays right for any
    // later read.
    struct DepthGuard {
        int& depth;
        explicit DepthGuard(int& d) : depth(d) { ++depth; }
        ~DepthGuard() { --depth; }
    } guard(m_depth);
    object->Serialize(*this);
    return index;
}

} // namespace zel
