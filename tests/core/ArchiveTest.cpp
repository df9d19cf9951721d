/*
 * Checks the byte format of zel::CArchive. Scalars are stored little-endian. Text carries a length
 * prefix and is converted between UTF-8 and Windows-1252 or UTF-16. Counts take a short or a long
 * form. Objects are tagged, with classes and instances sharing one index sequence so that repeats
 * become back-references. Four small registered CObject classes supply the objects: plain data, a
 * string, a non-owning link and a self-nesting node. Round trips are compared byte for byte with
 * expected tag layouts. Malformed, truncated and randomly altered input must end only in
 * CArchiveException with a set cause and message, while misuse by calling code throws
 * std::logic_error or std::invalid_argument.
 */
#include "platform/core/Archive.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zel::CArchive;
using zel::CArchiveException;
using Bytes = std::vector<std::uint8_t>;
using Cause = CArchiveException::Cause;

// Joins byte runs in the given order, so an expected file can be built from class records, object
// data and tags.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Takes the characters' bytes as they are, with no conversion, for class names in class records.
Bytes Ascii(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// An int and a double that count their live instances. This lets a test see whether objects built
// by a load are freed.
class CTestPoint : public zel::CObject {
    ZEL_DECLARE_SERIAL(CTestPoint);

    // Both constructors count, so objects made by a load are counted along with the test's own.
    CTestPoint() { ++live; }
    CTestPoint(int i, double v) : id(i), x(v) { ++live; }
    ~CTestPoint() override { --live; }
    // Storing and loading must use the same order, id then x. Changing it would break kPointData
    // and every layout built from it.
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << id << x;
        } else {
            ar >> id >> x;
        }
    }

    // Constructions minus destructions. It must be 0 before the ownership test starts.
    static inline int live = 0;
    int id = 0;
    double x = 0;
};

class CTestLabel : public zel::CObject {
    ZEL_DECLARE_SERIAL(CTestLabel);

    CTestLabel() = default;
    explicit CTestLabel(std::string t) : text(std::move(t)) {}
    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            ar << text;
        } else {
            ar >> text;
        }
    }
    std::string text;
};

// Refers to another object without owning it.
class CTestLink : public zel::CObject {
    ZEL_DECLARE_SERIAL(CTestLink);

    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            // A target that is already written, including this object itself, goes out as a
            // reference to its index instead of a second copy.
            ar.WriteObject(target);
        } else {
            // The read pointer is not owned by the link. It refers to an object held by whoever
            // owns it in the load.
            target = ar.ReadObject();
        }
    }
    zel::CObject* target = nullptr;
};

// Owns a child of its own kind: lets a file nest objects arbitrarily deep.
class CTestNode : public zel::CObject {
    ZEL_DECLARE_SERIAL(CTestNode);

    void Serialize(CArchive& ar) override {
        if (ar.IsStoring()) {
            // A null child at the end of the chain is written as a null tag, which ends the
            // nesting.
            ar.WriteObject(child.get());
        } else {
            // The node takes ownership of the child it reads. A null tag gives a null child.
            child = ar.ReadOwnedObject<CTestNode>();
        }
    }
    std::unique_ptr<CTestNode> child;
};

// Registers each class under its name, which is what class records in a file are matched against.
// Registering the name "CTestPoint" a second time is refused.
ZEL_IMPLEMENT_SERIAL(CTestPoint);
ZEL_IMPLEMENT_SERIAL(CTestLabel);
ZEL_IMPLEMENT_SERIAL(CTestLink);
ZEL_IMPLEMENT_SERIAL(CTestNode);

// A new class is written once in full: a tag, the schema, the name's length and the name. Later
// objects of that class use a short tag that refers to the class's index.
const Bytes kPointClass = Cat({{0xFF, 0xFF, 0x00, 0x00, 0x0A, 0x00}, Ascii("CTestPoint")});
const Bytes kLabelClass = Cat({{0xFF, 0xFF, 0x00, 0x00, 0x0A, 0x00}, Ascii("CTestLabel")});
const Bytes kLinkClass = Cat({{0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00}, Ascii("CTestLink")});
// CTestPoint data: id 1, x 0.5
const Bytes kPointData = {0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xE0, 0x3F};

// ---------------------------------------------------------------------------
// Scalars, text and counts

TEST(ArchiveScalars, LittleEndianBytesOfEveryTypeRoundTrip) {
    CArchive out;
    out << 'A' << static_cast<unsigned char>(0xAB) << static_cast<signed char>(-2) << static_cast<short>(-2)
        << static_cast<unsigned short>(0x1234) << -2 << 0x89ABCDEFu << -2LL << 0x0102030405060708ULL << 1.5f
        << -2.0;
    // Each value is written in its own width with no padding or type marker: 1+1+1+2+2+4+4+8+8+4+8
    // = 43 bytes.
    const Bytes expected = {0x41, 0xAB, 0xFE, 0xFE, 0xFF, 0x34, 0x12, 0xFE, 0xFF, 0xFF, 0xFF,
                            0xEF, 0xCD, 0xAB, 0x89, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            0xFF, 0x08, 0x07, 0x06, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00,
                            0xC0, 0x3F, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC0};
    ASSERT_EQ(out.Bytes(), expected);

    CArchive in(expected);
    char c;
    unsigned char uc;
    signed char sc;
    short s;
    unsigned short us;
    int i;
    unsigned u;
    long long ll;
    unsigned long long ull;
    float f;
    double d;
    in >> c >> uc >> sc >> s >> us >> i >> u >> ll >> ull >> f >> d;
    EXPECT_EQ(c, 'A');
    EXPECT_EQ(uc, 0xAB);
    EXPECT_EQ(sc, -2);
    EXPECT_EQ(s, -2);
    EXPECT_EQ(us, 0x1234);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(u, 0x89ABCDEFu);
    EXPECT_EQ(ll, -2);
    EXPECT_EQ(ull, 0x0102030405060708ULL);
    EXPECT_EQ(f, 1.5f);
    EXPECT_EQ(d, -2.0);
    // AtEnd confirms that the reads used up exactly the bytes that were written.
    EXPECT_TRUE(in.AtEnd());
}

TEST(ArchiveText, LengthPrefixGrowsAtEachBoundary) {
    struct Case {
        std::size_t length;
        Bytes prefix;
    };
    // 254 is the largest length the one-byte prefix holds. From 255 a marker and a word form
    // follow, and from 65534 the dword form follows. This gives prefixes of 1, 3 and 7 bytes.
    const Case cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        const std::string text(c.length, 'q');
        CArchive out;
        out << text;
        const Bytes& bytes = out.Bytes();
        // ASCII text is unchanged by conversion, so the size is the prefix plus one byte per 'q'.
        ASSERT_EQ(bytes.size(), c.prefix.size() + c.length);
        EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(c.prefix.size())), c.prefix);

        CArchive in(bytes);
        std::string back;
        in >> back;
        EXPECT_EQ(back, text);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(ArchiveText, ReadsTheLongPrefixFormsEvenForShortText) {
    // Other writers may use a longer prefix than needed; the length is what counts.
    CArchive word(Bytes{0xFF, 0x02, 0x00, 'h', 'i'});
    // A length written in the word or dword form must be read even when one byte would have held
    // it.
    EXPECT_EQ(word.ReadString(), "hi");
    CArchive dword(Bytes{0xFF, 0xFF, 0xFF, 0x02, 0x00, 0x00, 0x00, 'h', 'i'});
    EXPECT_EQ(dword.ReadString(), "hi");
}

TEST(ArchiveText, Utf8ToCp1252) {
    struct Case {
        const char* utf8;
        Bytes cp1252;
    };
    // Unrepresentable characters become '?'. C1 controls at bytes undefined in Windows-1252 keep
    // their byte. U+0080 has no byte, because 0x80 holds the euro sign.
    const Case cases[] = {
        {"plain ASCII", Ascii("plain ASCII")},
        {"é", {0xE9}},
        {"€", {0x80}},
        {"Ÿ", {0x9F}},
        {"ÿ", {0xFF}},
        {"\u00A0", {0xA0}},
        {"\u0081\u008D\u008F\u0090\u009D", {0x81, 0x8D, 0x8F, 0x90, 0x9D}}, // undefined bytes survive
        {"\u0080", {'?'}},                                                  // C1 control without a byte
        {"中", {'?'}},
        {"a😀b", {'a', '?', 'b'}},
        // Malformed UTF-8: one '?' per broken sequence.
        {"\xC3", {'?'}},
        {"\xE2\x82x", {'?', 'x'}},
        {"\xC0\xAF", {'?', '?'}},
        {"\xED\xA0\x80", {'?', '?', '?'}},          // surrogate
        {"\xF4\x90\x80\x80", {'?', '?', '?', '?'}}, // above U+10FFFF
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        // EncodeCp1252 turns UTF-8 into Windows-1252 bytes; the result is compared as raw bytes.
        const std::string encoded = CArchive::EncodeCp1252(c.utf8);
        EXPECT_EQ(Bytes(encoded.begin(), encoded.end()), c.cp1252);
    }
    // Embedded NULs are text like any other.
    EXPECT_EQ(CArchive::EncodeCp1252(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST(ArchiveText, Cp1252ToUtf8) {
    // 0x80..0x9F as Windows converts them, the undefined ones to the C1 control of the same value.
    std::string high;
    for (int b = 0x80; b < 0xA0; ++b)
        high += static_cast<char>(b);
    // The bytes 0x80 to 0x9F decode to their Windows-1252 characters. The five undefined bytes
    // decode to the C1 controls of the same value.
    EXPECT_EQ(CArchive::DecodeCp1252(high), "€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ");
    EXPECT_EQ(CArchive::DecodeCp1252("\xA0\xE9\xFF"), "\u00A0éÿ");

    // Every byte value survives a trip through UTF-8.
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // The same-value mapping for undefined bytes is what lets all 256 byte values survive decoding
    // and encoding again.
    EXPECT_EQ(CArchive::EncodeCp1252(CArchive::DecodeCp1252(all)), all);
}

// Text from another program's file: UTF-8 stays as it is; anything else is
// Windows-1252, and then stores and loads again unchanged.
TEST(ArchiveText, ForeignTextIsUtf8OrWindows1252) {
    const struct {
        std::string text, utf8;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\x84thanol \xE2\x82\xAC", "Äthanol €"}, // valid UTF-8 stays
        {"\xC4thanol", "Äthanol"},                    // Latin-1
        {"O\xDF \x80\x9F", "Oß €Ÿ"},
        {"\xC3\x84 and \xC4", "Ã„ and Ä"}, // one stray byte makes the whole text Windows-1252
        {"\xC3", "Ã"},                     // a cut sequence is not UTF-8
        {std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.utf8);
        // If the whole text is valid UTF-8 it is kept. Otherwise every byte is read as
        // Windows-1252. So in "\xC3\x84 and \xC4" the stray \xC4 turns the valid pair into "Ã„" as
        // well.
        const std::string text = CArchive::DecodeUtf8OrCp1252(c.text);
        EXPECT_EQ(text, c.utf8);
        // Whatever the decoding yields must store and load back unchanged.
        CArchive out;
        out << text;
        CArchive in(out.Bytes());
        EXPECT_EQ(in.ReadString(), text);
    }
}

TEST(ArchiveText, StringsAreConvertedOnTheWayInAndOut) {
    CArchive out;
    out << std::string("é€");
    // Text that fits Windows-1252 is stored as one byte per character: the length 2, then the
    // bytes for é and €.
    ASSERT_EQ(out.Bytes(), (Bytes{0x02, 0xE9, 0x80}));
    CArchive in(out.Bytes());
    EXPECT_EQ(in.ReadString(), "é€");
}

// Text that Windows-1252 cannot hold goes in UTF-16 behind 0xFF 0xFFFE, so
// every character comes back; other text keeps its one-byte form.
TEST(ArchiveText, TextBeyondWindows1252GoesInUtf16) {
    struct Case {
        std::string utf8;
        Bytes bytes;
    };
    // Any character outside Windows-1252 switches the whole string to UTF-16; the last case fits,
    // so it keeps the one-byte form. A character beyond U+FFFF takes two UTF-16 units, as a
    // surrogate pair.
    const Case cases[] = {
        {"\u03C1 e/bohr\u00B3", {0xFF, 0xFE, 0xFF, 0x09, 0xC1, 0x03, ' ',  0x00, 'e',  0x00, '/',
                                 0x00, 'b',  0x00, 'o',  0x00, 'h',  0x00, 'r',  0x00, 0xB3, 0x00}},
        {"a\U0001F600", {0xFF, 0xFE, 0xFF, 0x03, 'a', 0x00, 0x3D, 0xD8, 0x00, 0xDE}}, // a surrogate pair
        {"\u0080", {0xFF, 0xFE, 0xFF, 0x01, 0x80, 0x00}},
        {"\u00B3\u20AC", {0x02, 0xB3, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utf8);
        CArchive out;
        out << c.utf8;
        EXPECT_EQ(out.Bytes(), c.bytes);
        CArchive in(out.Bytes());
        EXPECT_EQ(in.ReadString(), c.utf8);
        EXPECT_TRUE(in.AtEnd());
    }
    // Long text takes the word form of the length after the marker.
    const std::string longText = "\u03C1" + std::string(300, 'x');
    CArchive out;
    out << longText;
    ASSERT_GE(out.Bytes().size(), 6u);
    EXPECT_EQ(Bytes(out.Bytes().begin(), out.Bytes().begin() + 6),
              (Bytes{0xFF, 0xFE, 0xFF, 0xFF, 0x2D, 0x01}));
    CArchive in(out.Bytes());
    EXPECT_EQ(in.ReadString(), longText);
    // Malformed UTF-8 is one '?' per broken sequence; a lone surrogate read
    // back is '?'.
    CArchive broken;
    // The cut sequence \xC3 becomes '?', and the rest goes out as UTF-16 because of the rho.
    broken << std::string("\u03C1\xC3");
    CArchive back(broken.Bytes());
    EXPECT_EQ(back.ReadString(), "\u03C1?");
    // A high surrogate with no low surrogate after it reads back as '?', and the following 'x' is
    // kept.
    CArchive lone(Bytes{0xFF, 0xFE, 0xFF, 0x02, 0x00, 0xD8, 'x', 0x00});
    EXPECT_EQ(lone.ReadString(), "?x");
}

TEST(ArchiveCounts, WordFormBelow0xFFFFAndDwordFormFromIt) {
    struct Case {
        std::size_t n;
        Bytes bytes;
    };
    const Case cases[] = {
        {0, {0x00, 0x00}},
        {0xFFFE, {0xFE, 0xFF}},
        {0xFFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {0x01234567, {0xFF, 0xFF, 0x67, 0x45, 0x23, 0x01}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        CArchive out;
        // Counts below 0xFFFF take a word. 0xFFFF itself is the marker for the dword form that
        // follows it.
        out.WriteCount(c.n);
        EXPECT_EQ(out.Bytes(), c.bytes);
        CArchive in(c.bytes);
        // The argument is the minimum bytes per element. With 0, the count is not measured against
        // the remaining data, which is empty here.
        EXPECT_EQ(in.ReadCount(0), c.n);
        EXPECT_TRUE(in.AtEnd());
    }
}

TEST(ArchiveCounts, RefusesCountsTheRemainingBytesCannotHold) {
    // Eight bytes remain, and CheckCount measures a count against them.
    const Bytes eight(8, 0);
    CArchive in{std::span<const std::uint8_t>(eight)};
    // 4 elements of 2 bytes fill exactly the 8 bytes. With 0 bytes per element, even kMaxCount
    // passes.
    EXPECT_EQ(in.CheckCount(8), 8u);
    EXPECT_EQ(in.CheckCount(4, 2), 4u);
    EXPECT_EQ(in.CheckCount(CArchive::kMaxCount, 0), CArchive::kMaxCount);

    struct Case {
        long long count;
        std::size_t minBytes;
        const char* message;
    };
    // 9 × 1 and 5 × 2 exceed the 8 bytes. A negative count is refused. kMaxCount + 1 is refused
    // whatever the element size.
    const Case refused[] = {
        {9, 1, "Invalid element count 9 in file."},
        {5, 2, "Invalid element count 5 in file."},
        {-1, 1, "Invalid element count -1 in file."},
        {static_cast<long long>(CArchive::kMaxCount) + 1, 0, "Invalid element count 268435457 in file."},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.count);
        try {
            in.CheckCount(c.count, c.minBytes);
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.GetCause(), Cause::BadCount);
        }
    }
    // The largest unsigned count must also be refused.
    EXPECT_THROW(in.CheckCount(~0ULL, 0), CArchiveException);
}

// ---------------------------------------------------------------------------
// Tagged objects

TEST(ArchiveObjects, InterleavedClassesGetSharedIndicesAndRoundTripByteExactly) {
    std::vector<std::unique_ptr<zel::CObject>> items;
    items.push_back(std::make_unique<CTestPoint>(1, 0.5));
    items.push_back(std::make_unique<CTestLabel>("ab"));
    items.push_back(std::make_unique<CTestPoint>(2, -1.0));
    items.push_back(std::make_unique<CTestLabel>(""));

    CArchive out;
    // The list is written as a count followed by each object: the first object of a class brings
    // its class record, later ones a class reference.
    out.WriteObjectList(items);
    // Index 1: CTestPoint, 2: first point, 3: CTestLabel, 4: "ab", 5: second point, 6: "".
    // clang-format off
    const Bytes expected = Cat({{0x04, 0x00},
                                kPointClass, kPointData,
                                kLabelClass, {0x02, 'a', 'b'},
                                {0x01, 0x80}, {0x02, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0, 0xF0, 0xBF},
                                {0x03, 0x80}, {0x00}});
    // clang-format on
    ASSERT_EQ(out.Bytes(), expected);

    CArchive in(expected);
    // The objects are read back in order and owned by the returned list.
    const auto back = in.ReadObjectList<zel::CObject>();
    EXPECT_TRUE(in.AtEnd());
    ASSERT_EQ(back.size(), 4u);
    const auto* p2 = dynamic_cast<const CTestPoint*>(back[2].get());
    const auto* l1 = dynamic_cast<const CTestLabel*>(back[1].get());
    ASSERT_TRUE(p2 && l1);
    EXPECT_EQ(p2->id, 2);
    EXPECT_EQ(p2->x, -1.0);
    EXPECT_EQ(l1->text, "ab");

    // Writing the loaded objects again must give the same bytes, so the format depends only on the
    // objects' order and content.
    CArchive again;
    again.WriteObjectList(back);
    EXPECT_EQ(again.Bytes(), expected);
}

TEST(ArchiveObjects, NullAndBackReferencesIncludingSelf) {
    CTestPoint point(1, 0.5);
    CTestLink link;
    link.target = &point;
    CTestLink self;
    // A link to itself, which works only because an object gets its index before its data is
    // written.
    self.target = &self;

    CArchive out;
    out.WriteObject(&point);
    out.WriteObject(&link);
    // The second write of the same point becomes a back-reference to index 2.
    out.WriteObject(&point);
    // A null pointer is written as a null tag.
    out.WriteObject(nullptr);
    out.WriteObject(&self);
    // 1: CTestPoint, 2: point, 3: CTestLink, 4: link, 5: self (indexed before its data).
    // clang-format off
    const Bytes expected = Cat({kPointClass, kPointData,
                                kLinkClass, {0x02, 0x00},
                                {0x02, 0x00},
                                {0x00, 0x00},
                                {0x03, 0x80}, {0x05, 0x00}});
    // clang-format on
    ASSERT_EQ(out.Bytes(), expected);

    CArchive in(expected);
    // Naming the class makes the read refuse an object of any other class.
    zel::CObject* readPoint = in.ReadObject("CTestPoint");
    const auto* readLink = in.ReadObjectAs<CTestLink>();
    ASSERT_TRUE(readPoint && readLink);
    // The link's target must be the same pointer as the point read before it, not a copy.
    EXPECT_EQ(readLink->target, readPoint);
    EXPECT_EQ(in.ReadObject(), readPoint);
    EXPECT_EQ(in.ReadObject(), nullptr);
    const auto* readSelf = in.ReadObjectAs<CTestLink>();
    ASSERT_NE(readSelf, nullptr);
    EXPECT_EQ(readSelf->target, readSelf);
    EXPECT_TRUE(in.AtEnd());
}

TEST(ArchiveObjects, IndicesFrom0x7FFFUseTheBigTagForm) {
    // 0x7FFF points take indices 2..0x8000, so the label class lands on 0x8001.
    std::vector<std::unique_ptr<CTestPoint>> points;
    for (int i = 0; i < 0x7FFF; ++i)
        points.push_back(std::make_unique<CTestPoint>(i, 0.0));
    CTestLabel a("a"), b("b");

    CArchive out;
    for (const auto& p : points)
        out.WriteObject(p.get());
    // Only the bytes after the 0x7FFF points are compared.
    const std::size_t tail = out.Bytes().size();
    out.WriteObject(&a);
    out.WriteObject(&b);
    // points[i] holds index i + 2, so these references fall on 0x8000, 2, 0x7FFE and 0x7FFF. The
    // last is the first index that needs the big form.
    out.WriteObject(points.back().get());
    out.WriteObject(points.front().get());
    out.WriteObject(points[0x7FFC].get());
    out.WriteObject(points[0x7FFD].get());

    // clang-format off
    const Bytes expected = Cat({kLabelClass, {0x01, 'a'},
                                {0xFF, 0x7F, 0x01, 0x80, 0x00, 0x80}, {0x01, 'b'}, // class 0x8001
                                {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x00},              // object 0x8000
                                {0x02, 0x00},
                                {0xFE, 0x7F},                                      // object 0x7FFE
                                {0xFF, 0x7F, 0xFF, 0x7F, 0x00, 0x00}});            // object 0x7FFF
    // clang-format on
    ASSERT_EQ(Bytes(out.Bytes().begin() + static_cast<long>(tail), out.Bytes().end()), expected);

    CArchive in(out.Bytes());
    std::vector<zel::CObject*> read;
    for (int i = 0; i < 0x7FFF; ++i)
        read.push_back(in.ReadObject());
    EXPECT_EQ(in.ReadObjectAs<CTestLabel>()->text, "a");
    EXPECT_EQ(in.ReadObjectAs<CTestLabel>()->text, "b");
    EXPECT_EQ(in.ReadObject(), read.back());
    EXPECT_EQ(in.ReadObject(), read.front());
    EXPECT_EQ(in.ReadObject(), read[0x7FFC]);
    EXPECT_EQ(in.ReadObject(), read[0x7FFD]);
    // The back-reference must resolve to the object with the matching data.
    EXPECT_EQ(dynamic_cast<CTestPoint*>(read[0x7FFD])->id, 0x7FFD);
    EXPECT_TRUE(in.AtEnd());
}

TEST(ArchiveObjects, ListsMayHoldNullsOnlyWhenAllowed) {
    // A list of two: a null tag, then one point.
    const Bytes bytes = Cat({{0x02, 0x00, 0x00, 0x00}, kPointClass, kPointData});
    CArchive allow(bytes);
    // With NullPolicy::Allow, the null becomes an empty entry. Without it, the same bytes are
    // refused.
    const auto list = allow.ReadObjectList<CTestPoint>(CArchive::NullPolicy::Allow);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0], nullptr);
    EXPECT_EQ(list[1]->id, 1);

    CArchive refuse(bytes);
    EXPECT_THROW(refuse.ReadObjectList<CTestPoint>(), CArchiveException);
}

TEST(ArchiveObjects, NestingUpToTheLimitLoads) {
    // Builds a chain of depth nodes, each owning the next, and returns its bytes.
    auto chain = [](int depth) {
        CTestNode root;
        CTestNode* node = &root;
        for (int i = 1; i < depth; ++i) {
            node->child = std::make_unique<CTestNode>();
            node = node->child.get();
        }
        CArchive out;
        out.WriteObject(&root);
        return out.Bytes();
    };
    // Exactly kMaxObjectDepth levels load; one level more is refused with TooDeep.
    CArchive ok(chain(CArchive::kMaxObjectDepth));
    EXPECT_NO_THROW(ok.ReadOwnedObject<CTestNode>());

    CArchive deep(chain(CArchive::kMaxObjectDepth + 1));
    try {
        deep.ReadOwnedObject<CTestNode>();
        ADD_FAILURE() << "accepted";
    } catch (const CArchiveException& e) {
        EXPECT_STREQ(e.what(), "Objects nested too deeply in file.");
        EXPECT_EQ(e.GetCause(), Cause::TooDeep);
    }
}

TEST(ArchiveObjects, ObjectsNobodyClaimsDieWithTheArchive) {
    ASSERT_EQ(CTestPoint::live, 0);
    {
        // Two points, then a class the file cannot name: the list read fails half way.
        const Bytes bytes = Cat({{0x03, 0x00},
                                 kPointClass,
                                 kPointData,
                                 {0x01, 0x80},
                                 kPointData,
                                 {0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 'C', 'X'}});
        CArchive in(bytes);
        // The two points read before the unknown class must be destroyed when the read fails; live
        // returns to 0.
        EXPECT_THROW(in.ReadObjectList<CTestPoint>(), CArchiveException);
        EXPECT_EQ(CTestPoint::live, 0);
    }
    {
        CArchive in(Cat({kPointClass, kPointData}));
        // A plain ReadObject does not hand ownership to the caller. The point stays alive until
        // the archive goes out of scope.
        EXPECT_NE(in.ReadObject(), nullptr);
        EXPECT_EQ(CTestPoint::live, 1);
    }
    EXPECT_EQ(CTestPoint::live, 0);
}

// ---------------------------------------------------------------------------
// Refusals

TEST(ArchiveRefusals, BadDataEndsTheLoadWithAClearMessage) {
    using Read = std::function<void(CArchive&)>;
    // Reads objects until the data ends, so each tag is decoded whatever it is.
    const Read readAll = [](CArchive& ar) {
        while (!ar.AtEnd())
            ar.ReadObject();
    };
    // Reads one list that must hold only CTestPoint objects.
    const Read readPoints = [](CArchive& ar) { ar.ReadObjectList<CTestPoint>(); };
    struct Case {
        const char* name;
        Bytes bytes;
        Read read;
        Cause cause;
        const char* message;
    };
    // Each case gives bad bytes, how to read them, and the exact cause and message expected. E.g.
    // a class tag that names index 2, which is an object, is an invalid class reference.
    const Case cases[] = {
        {"unknown class", Cat({{0xFF, 0xFF, 0x00, 0x00, 0x05, 0x00}, Ascii("CNope")}), readAll,
         Cause::BadClass, "Unknown object class 'CNope' in file."},
        {"schema 1", Cat({{0xFF, 0xFF, 0x01, 0x00, 0x0A, 0x00}, Ascii("CTestPoint"), kPointData}), readAll,
         Cause::BadSchema, "Unexpected file format version 1 for class 'CTestPoint'."},
        {"empty class name",
         {0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00},
         readAll,
         Cause::BadClass,
         "Invalid class name in file."},
        {"control character in class name",
         {0xFF, 0xFF, 0x00, 0x00, 0x02, 0x00, 'C', 0x01},
         readAll,
         Cause::BadClass,
         "Invalid class name in file."},
        {"class name too long",
         {0xFF, 0xFF, 0x00, 0x00, 0x41, 0x00},
         readAll,
         Cause::BadClass,
         "Invalid class name in file."},
        {"undefined class", {0x01, 0x80}, readAll, Cause::BadIndex, "Invalid class reference 1 in file."},
        {"class 0", {0x00, 0x80}, readAll, Cause::BadIndex, "Invalid class reference 0 in file."},
        {"undefined big class",
         {0xFF, 0x7F, 0x00, 0x01, 0x00, 0x80},
         readAll,
         Cause::BadIndex,
         "Invalid class reference 256 in file."},
        {"class tag naming an object", Cat({kPointClass, kPointData, {0x02, 0x80}}), readAll, Cause::BadIndex,
         "Invalid class reference 2 in file."},
        {"undefined object", {0x05, 0x00}, readAll, Cause::BadIndex, "Invalid object reference 5 in file."},
        {"object reference naming a class", Cat({kPointClass, kPointData, {0x01, 0x00}}), readAll,
         Cause::BadIndex, "Invalid object reference 1 in file."},
        {"undefined big object",
         {0xFF, 0x7F, 0x09, 0x00, 0x00, 0x00},
         readAll,
         Cause::BadIndex,
         "Invalid object reference 9 in file."},
        {"huge count",
         {0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0x00, 0x00},
         readPoints,
         Cause::BadCount,
         "Invalid element count 4294967294 in file."},
        {"count beyond the data",
         {0x02, 0x00, 0x00, 0x00},
         readPoints,
         Cause::BadCount,
         "Invalid element count 2 in file."},
        {"wrong class in list", Cat({{0x01, 0x00}, kLabelClass, {0x00}}), readPoints, Cause::BadClass,
         "Object of class 'CTestLabel' found where 'CTestPoint' was expected."},
        {"wrong class by name", Cat({kPointClass, kPointData}),
         [](CArchive& ar) { ar.ReadObject("CTestLabel"); }, Cause::BadClass,
         "Object of class 'CTestPoint' found where 'CTestLabel' was expected."},
        {"refused by check", Cat({kPointClass, kPointData}),
         [](CArchive& ar) { ar.ReadObject([](const zel::CObject&) { return false; }, "CSomething"); },
         Cause::BadClass, "Object of class 'CTestPoint' found where 'CSomething' was expected."},
        {"wrong class behind a back-reference", Cat({kPointClass, kPointData, {0x02, 0x00}}),
         [](CArchive& ar) {
             // The first read defines the point at index 2.
             ar.ReadObject();
             // The back-reference to index 2 is then asked for as a CTestLabel and is refused.
             ar.ReadObjectAs<CTestLabel>();
         },
         Cause::BadClass, "Object of class 'CTestPoint' found where 'CTestLabel' was expected."},
        {"null in list",
         {0x01, 0x00, 0x00, 0x00},
         readPoints,
         Cause::BadClass,
         "Unexpected empty object in file."},
        {"one object owned twice", Cat({{0x02, 0x00}, kPointClass, kPointData, {0x02, 0x00}}), readPoints,
         Cause::BadIndex, "Invalid shared object in file."},
        {"UTF-16 marker twice",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFE, 0xFF, 0x01, 0x41, 0x00},
         [](CArchive& ar) { ar.ReadString(); },
         Cause::Unsupported,
         "Unsupported Unicode text in file."},
        {"UTF-16 string past the end",
         {0xFF, 0xFE, 0xFF, 0x02, 0x41, 0x00, 0x42},
         [](CArchive& ar) { ar.ReadString(); },
         Cause::EndOfFile,
         "Unexpected end of file."},
        {"huge UTF-16 string",
         {0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0x00},
         [](CArchive& ar) { ar.ReadString(); },
         Cause::EndOfFile,
         "Unexpected end of file."},
        {"string past the end",
         {0x05, 'a', 'b'},
         [](CArchive& ar) { ar.ReadString(); },
         Cause::EndOfFile,
         "Unexpected end of file."},
        {"huge string",
         {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 'a'},
         [](CArchive& ar) { ar.ReadString(); },
         Cause::EndOfFile,
         "Unexpected end of file."},
    };
    // Every case must throw CArchiveException with its cause and message; a read that returns
    // normally is a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CArchive in(c.bytes);
        try {
            c.read(in);
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            EXPECT_STREQ(e.what(), c.message);
            EXPECT_EQ(e.GetCause(), c.cause);
        }
    }
}

TEST(ArchiveRefusals, ProgrammingErrorsAreLogicErrorsNotFileErrors) {
    CArchive out;
    int i = 0;
    // Reading from a storing archive is a programming error, not a bad file.
    EXPECT_THROW(out >> i, std::logic_error);
    CArchive in(Bytes{0, 0, 0, 0});
    // Writing to a loading archive, even a null object, is refused the same way.
    EXPECT_THROW(in << 1, std::logic_error);
    EXPECT_THROW(in.WriteObject(nullptr), std::logic_error);

    struct CUnregistered : zel::CObject {
        const char* ClassName() const override { return "CUnregistered"; }
    } unregistered;
    // An unregistered class cannot be written, because no name could bring it back on loading.
    EXPECT_THROW(out.WriteObject(&unregistered), std::logic_error);

    const zel::ObjectFactory factory = [] { return std::unique_ptr<zel::CObject>(); };
    // The name is already taken by ZEL_IMPLEMENT_SERIAL. The empty, spaced and 65-character names
    // are the kinds a file may not hold either.
    EXPECT_THROW(zel::RegisterClass("CTestPoint", factory), std::logic_error);
    EXPECT_THROW(zel::RegisterClass("", factory), std::invalid_argument);
    EXPECT_THROW(zel::RegisterClass("C Space", factory), std::invalid_argument);
    EXPECT_THROW(zel::RegisterClass(std::string(65, 'C'), factory), std::invalid_argument);
}

// ---------------------------------------------------------------------------
// Damaged files: every truncation and many single-byte changes of a document

Bytes MakeDocument() {
    // The document mixes every kind of content: scalars, short and long text, a list of two
    // classes, a link into that list, a null, a nested node, and a count followed by doubles.
    std::vector<std::unique_ptr<zel::CObject>> items;
    items.push_back(std::make_unique<CTestPoint>(1, 0.5));
    items.push_back(std::make_unique<CTestLabel>("O-H bond é"));
    items.push_back(std::make_unique<CTestPoint>(2, -1.0));
    items.push_back(std::make_unique<CTestLabel>("€"));
    CTestLink link;
    // The target is written inside the list, so the link is stored as a back-reference.
    link.target = items[2].get();
    CTestNode node;
    node.child = std::make_unique<CTestNode>();

    CArchive ar;
    ar << 7 << 2.5 << std::string("Water") << std::string(300, 'x');
    ar.WriteObjectList(items);
    ar.WriteObject(&link);
    ar.WriteObject(nullptr);
    ar.WriteObject(&node);
    // The count of 3 matches the three doubles that follow; LoadDocument reads them with
    // ReadCount.
    ar.WriteCount(3);
    ar << 1.0 << 2.0 << 3.0;
    return ar.Bytes();
}

// Reads MakeDocument's layout the way document code would, trusting nothing.
void LoadDocument(CArchive& ar) {
    int version;
    double scale;
    std::string title, note;
    // The order must match MakeDocument exactly, since the file holds no field names.
    ar >> version >> scale >> title >> note;
    const auto items = ar.ReadObjectList<zel::CObject>();
    // Calling through the target checks that whatever a damaged reference resolves to is a real
    // object.
    if (const CTestLink* link = ar.ReadObjectAs<CTestLink>(); link && link->target)
        (void)link->target->ClassName();
    ar.ReadObject();
    const auto node = ar.ReadOwnedObject<CTestNode>();
    // With sizeof(double) per element, a count the remaining bytes cannot hold is refused before
    // the vector is sized.
    std::vector<double> values(ar.ReadCount(sizeof(double)));
    for (double& v : values)
        ar >> v;
}

TEST(ArchiveDamage, EveryTruncationIsRefused) {
    const Bytes doc = MakeDocument();
    {
        CArchive whole(doc);
        // The intact document must load fully, which proves the reader matches the writer before
        // damaged copies are tried.
        ASSERT_NO_THROW(LoadDocument(whole));
        ASSERT_TRUE(whole.AtEnd());
    }
    // Every prefix is tried, from empty to one byte short.
    for (std::size_t n = 0; n < doc.size(); ++n) {
        SCOPED_TRACE(n);
        CArchive in(std::span<const std::uint8_t>(doc.data(), n));
        try {
            LoadDocument(in);
            ADD_FAILURE() << "accepted";
        } catch (const CArchiveException& e) {
            // A cut either runs out of data, or leaves a count larger than the remaining bytes can
            // hold.
            EXPECT_TRUE(e.GetCause() == Cause::EndOfFile || e.GetCause() == Cause::BadCount) << e.what();
        }
    }
}

TEST(ArchiveDamage, SingleByteChangesNeverEscapeAsAnythingButArchiveErrors) {
    const Bytes doc = MakeDocument();
    // A fixed seed makes the 10000 damaged copies the same on every run.
    std::mt19937 rng(20240611);
    int refused = 0;
    for (int round = 0; round < 10000; ++round) {
        Bytes damaged = doc;
        // One byte at a random position gets a random value, which may equal the old one.
        damaged[rng() % damaged.size()] = static_cast<std::uint8_t>(rng());
        CArchive in(damaged);
        // Any exception other than CArchiveException escapes the loop and fails the test.
        try {
            LoadDocument(in);
        } catch (const CArchiveException&) {
            ++refused;
        }
    }
    // Most changes land in text or numbers and still load; tags and counts must not.
    EXPECT_GT(refused, 0);
}

} // namespace
