// The 163 rows of the encoding registry, name lookup and the availability check.
#include <cstddef>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "penwright-io/cjk.hpp"
#include "penwright-io/codec.hpp"
#include "penwright-io/registry.hpp"
#include "single_byte_tables.hpp"

namespace penwright::io {
namespace {

using K = EncodingKind;

// Holds the fixed list of encodings and answers questions about it: all rows, the default row, a
// row by name, and whether a row can be used. A row's kind decides which of its other fields
// matter, and the availability check switches on that kind. Only rows that need a named converter
// cause a lookup, and its answer is kept in a process-wide cache behind a lock. Rows are never
// copied or changed, so the pointers and references handed out stay valid and can be compared by
// address.
constexpr std::string_view kUnicode = "Unicode";
// The group labels are shared constants, so rows of one group carry exactly the same text and a
// spelling can be changed in one place. The rows of a group also stand together in the table, so
// code that walks the list in order meets each group as one block.
constexpr std::string_view kWestern = "Western";
constexpr std::string_view kCentral = "East/Central European";
constexpr std::string_view kEastAsian = "East Asian";
constexpr std::string_view kSouthAsian = "South Asian";
constexpr std::string_view kMiddleEastern = "Middle Eastern";

// These texts are the reasons carried by Unavailable rows. The availability check returns them
// word for word, and the error display puts the row's name and "is not available: " in front, so
// each one should read as a full sentence after that. For this one the result is "CP1131 is not
// available: No table for OEM Belarus (CP1131) is available."
constexpr std::string_view kNoBelarus = "No table for OEM Belarus (CP1131) is available.";
constexpr std::string_view kNo5123 = "No converter for EBCDIC Japanese/Latin + euro (CCSID 5123) is available.";
constexpr std::string_view kNoJp1 = "No exact ISO-2022-JP-1 converter is available (glibc iconv lacks it).";
constexpr std::string_view kNoJp2004 = "No ISO-2022-JP-2004 converter is available (glibc iconv lacks it).";
// Shared by all the ISCII rows, which is why it names no code page, unlike the OEM reasons. The
// row's own name in the displayed error tells the user which one was asked for.
constexpr std::string_view kNoIscii = "ISCII is not implemented: no ISCII converter is available.";
constexpr std::string_view kNoFarsi = "No table for OEM Farsi (CP1098) is available.";


// The order is part of the contract. Row 0 is the default encoding, and the first five rows must
// follow the enum because decoding uses the kind as an index. SingleByte rows fill .table,
// Standard rows .codec. The .text field has two meanings: a converter name for Cjk rows and a
// reason for Unavailable ones. Rows may share a converter, as GB2312 and CP1383 do, but names must
// differ even when case is ignored, or the later row could not be found. With constinit the table
// is ready before any dynamic initialiser runs.
constinit const EncodingDef kRows[] = {
    // Unicode
    {.kind = K::Utf8, .name = "UTF-8", .description = "UTF-8", .group = kUnicode},
    {.kind = K::Utf16Le, .name = "UTF-16LE", .description = "UTF-16LE", .group = kUnicode},
    {.kind = K::Utf16Be, .name = "UTF-16BE", .description = "UTF-16BE", .group = kUnicode},
    {.kind = K::Utf32Le, .name = "UTF-32LE", .description = "UTF-32LE", .group = kUnicode},
    {.kind = K::Utf32Be, .name = "UTF-32BE", .description = "UTF-32BE", .group = kUnicode},
    // Western
    {.kind = K::SingleByte, .name = "ASCII", .description = "U.S. ASCII", .group = kWestern, .table = &tables::ascii},
    {.kind = K::SingleByte, .name = "ISO-8859-1", .description = "Western European", .group = kWestern, .table = &tables::iso_8859_1},
    {.kind = K::SingleByte, .name = "ISO-8859-3", .description = "Southern European", .group = kWestern, .table = &tables::iso_8859_3},
    {.kind = K::SingleByte, .name = "ISO-8859-4", .description = "Northern European", .group = kWestern, .table = &tables::iso_8859_4},
    {.kind = K::SingleByte, .name = "ISO-8859-7", .description = "Greek", .group = kWestern, .table = &tables::iso_8859_7},
    {.kind = K::SingleByte, .name = "ISO-8859-10", .description = "Nordic", .group = kWestern, .table = &tables::iso_8859_10},
    {.kind = K::SingleByte, .name = "ISO-8859-14", .description = "Celtic", .group = kWestern, .table = &tables::iso_8859_14},
    {.kind = K::SingleByte, .name = "ISO-8859-15", .description = "Latin 9", .group = kWestern, .table = &tables::iso_8859_15},
    {.kind = K::SingleByte, .name = "CP37", .description = "EBCDIC U.S./Canada", .group = kWestern, .table = &tables::cp37},
    {.kind = K::SingleByte, .name = "CP37-SW", .description = "EBCDIC U.S./Canada - Swap LF/NL", .group = kWestern, .table = &tables::cp37_sw},
    {.kind = K::SingleByte, .name = "CP273", .description = "EBCDIC German", .group = kWestern, .table = &tables::cp273},
    {.kind = K::SingleByte, .name = "CP277", .description = "EBCDIC Denmark/Norway", .group = kWestern, .table = &tables::cp277},
    {.kind = K::SingleByte, .name = "CP278", .description = "EBCDIC Finland/Sweden", .group = kWestern, .table = &tables::cp278},
    {.kind = K::SingleByte, .name = "CP280", .description = "EBCDIC Italian", .group = kWestern, .table = &tables::cp280},
    {.kind = K::SingleByte, .name = "CP284", .description = "EBCDIC Spanish", .group = kWestern, .table = &tables::cp284},
    {.kind = K::SingleByte, .name = "CP285", .description = "EBCDIC United Kingdom", .group = kWestern, .table = &tables::cp285},
    {.kind = K::SingleByte, .name = "CP297", .description = "EBCDIC French", .group = kWestern, .table = &tables::cp297},
    {.kind = K::SingleByte, .name = "CP437", .description = "OEM United States", .group = kWestern, .table = &tables::cp437},
    {.kind = K::SingleByte, .name = "CP500", .description = "EBCDIC International", .group = kWestern, .table = &tables::cp500},
    {.kind = K::SingleByte, .name = "CP737", .description = "MSDOS Greek", .group = kWestern, .table = &tables::cp737},
    {.kind = K::SingleByte, .name = "CP850", .description = "OEM Latin 1", .group = kWestern, .table = &tables::cp850},
    {.kind = K::SingleByte, .name = "CP851", .description = "OEM Greek", .group = kWestern, .table = &tables::cp851},
    {.kind = K::SingleByte, .name = "CP858", .description = "OEM Latin 1 + euro", .group = kWestern, .table = &tables::cp858},
    {.kind = K::SingleByte, .name = "CP860", .description = "OEM Portuguese", .group = kWestern, .table = &tables::cp860},
    {.kind = K::SingleByte, .name = "CP861", .description = "OEM Icelandic", .group = kWestern, .table = &tables::cp861},
    {.kind = K::SingleByte, .name = "CP863", .description = "OEM Canadian French", .group = kWestern, .table = &tables::cp863},
    {.kind = K::SingleByte, .name = "CP865", .description = "OEM Nordic", .group = kWestern, .table = &tables::cp865},
    {.kind = K::SingleByte, .name = "CP869", .description = "OEM Modern Greek", .group = kWestern, .table = &tables::cp869},
    {.kind = K::SingleByte, .name = "CP871", .description = "EBCDIC Icelandic", .group = kWestern, .table = &tables::cp871},
    {.kind = K::SingleByte, .name = "CP875", .description = "EBCDIC Greek", .group = kWestern, .table = &tables::cp875},
    {.kind = K::SingleByte, .name = "CP1047", .description = "EBCDIC Latin 1", .group = kWestern, .table = &tables::cp1047},
    {.kind = K::SingleByte, .name = "CP1047-SW", .description = "EBCDIC Latin 1 - Swap LF/NL", .group = kWestern, .table = &tables::cp1047_sw},
    {.kind = K::SingleByte, .name = "CP1140", .description = "EBCDIC U.S./Canada + euro", .group = kWestern, .table = &tables::cp1140},
    {.kind = K::SingleByte, .name = "CP1140-SW", .description = "EBCDIC U.S./Canada + euro - Swap LF/NL", .group = kWestern, .table = &tables::cp1140_sw},
    {.kind = K::SingleByte, .name = "CP1141", .description = "EBCDIC German + euro", .group = kWestern, .table = &tables::cp1141},
    {.kind = K::SingleByte, .name = "CP1142", .description = "EBCDIC Denmark/Norway + euro", .group = kWestern, .table = &tables::cp1142},
    {.kind = K::SingleByte, .name = "CP1142-SW", .description = "EBCDIC Denmark/Norway + euro - Swap LF/NL", .group = kWestern, .table = &tables::cp1142_sw},
    {.kind = K::SingleByte, .name = "CP1143", .description = "EBCDIC Finland/Sweden + euro", .group = kWestern, .table = &tables::cp1143},
    {.kind = K::SingleByte, .name = "CP1143-SW", .description = "EBCDIC Finland/Sweden + euro - Swap LF/NL", .group = kWestern, .table = &tables::cp1143_sw},
    {.kind = K::SingleByte, .name = "CP1144", .description = "EBCDIC Italian + euro", .group = kWestern, .table = &tables::cp1144},
    {.kind = K::SingleByte, .name = "CP1144-SW", .description = "EBCDIC Italian + euro - Swap LF/NL", .group = kWestern, .table = &tables::cp1144_sw},
    {.kind = K::SingleByte, .name = "CP1145", .description = "EBCDIC Spanish + euro", .group = kWestern, .table = &tables::cp1145},
    {.kind = K::SingleByte, .name = "CP1145-SW", .description = "EBCDIC Spanish + euro - Swap LF/NL", .group = kWestern, .table = &tables::cp1145_sw},
    {.kind = K::SingleByte, .name = "CP1146", .description = "EBCDIC United Kingdom + euro", .group = kWestern, .table = &tables::cp1146},
    {.kind = K::SingleByte, .name = "CP1146-SW", .description = "EBCDIC U.K. + euro - Swap LF/NL", .group = kWestern, .table = &tables::cp1146_sw},
    {.kind = K::SingleByte, .name = "CP1147", .description = "EBCDIC French + euro", .group = kWestern, .table = &tables::cp1147},
    {.kind = K::SingleByte, .name = "CP1147-SW", .description = "EBCDIC French + euro - Swap LF/NL", .group = kWestern, .table = &tables::cp1147_sw},
    {.kind = K::SingleByte, .name = "CP1148", .description = "EBCDIC International + euro", .group = kWestern, .table = &tables::cp1148},
    {.kind = K::SingleByte, .name = "CP1148-SW", .description = "EBCDIC Intl. + euro - Swap LF/NL", .group = kWestern, .table = &tables::cp1148_sw},
    {.kind = K::SingleByte, .name = "CP1149", .description = "EBCDIC Icelandic + euro", .group = kWestern, .table = &tables::cp1149},
    {.kind = K::SingleByte, .name = "CP1149-SW", .description = "EBCDIC Icelandic + euro - Swap LF/NL", .group = kWestern, .table = &tables::cp1149_sw},
    {.kind = K::SingleByte, .name = "WIN-1252-old", .description = "Windows Latin 1", .group = kWestern, .table = &tables::win_1252_old},
    {.kind = K::SingleByte, .name = "WIN-1253", .description = "Windows Greek", .group = kWestern, .table = &tables::win_1253},
    {.kind = K::SingleByte, .name = "CP4909", .description = "ISO-8 Greek/Latin + euro", .group = kWestern, .table = &tables::cp4909},
    {.kind = K::SingleByte, .name = "CP4971", .description = "EBCDIC Greek + euro", .group = kWestern, .table = &tables::cp4971},
    {.kind = K::SingleByte, .name = "WIN-1252", .description = "Windows Latin 1 + euro", .group = kWestern, .table = &tables::win_1252},
    {.kind = K::SingleByte, .name = "CP5349", .description = "Windows Greek + euro", .group = kWestern, .table = &tables::cp5349},
    {.kind = K::SingleByte, .name = "CP10000", .description = "Mac Western European", .group = kWestern, .table = &tables::cp10000},
    {.kind = K::SingleByte, .name = "CP10006", .description = "Mac Greek", .group = kWestern, .table = &tables::cp10006},
    // East/Central European
    {.kind = K::SingleByte, .name = "ISO-8859-2", .description = "Central European", .group = kCentral, .table = &tables::iso_8859_2},
    {.kind = K::SingleByte, .name = "ISO-8859-5", .description = "Cyrillic", .group = kCentral, .table = &tables::iso_8859_5},
    {.kind = K::SingleByte, .name = "ISO-8859-13", .description = "Baltic Rim", .group = kCentral, .table = &tables::iso_8859_13},
    {.kind = K::SingleByte, .name = "CP775", .description = "MSDOS Baltic", .group = kCentral, .table = &tables::cp775},
    {.kind = K::SingleByte, .name = "CP852", .description = "OEM Latin 2", .group = kCentral, .table = &tables::cp852},
    {.kind = K::SingleByte, .name = "CP855", .description = "OEM Cyrillic", .group = kCentral, .table = &tables::cp855},
    {.kind = K::SingleByte, .name = "CP866", .description = "OEM Russian", .group = kCentral, .table = &tables::cp866},
    {.kind = K::SingleByte, .name = "CP870", .description = "EBCDIC Latin 2", .group = kCentral, .table = &tables::cp870},
    {.kind = K::SingleByte, .name = "CP878", .description = "KOI8 Cyrillic", .group = kCentral, .table = &tables::cp878},
    {.kind = K::SingleByte, .name = "CP1025", .description = "EBCDIC Cyrillic", .group = kCentral, .table = &tables::cp1025},
    {.kind = K::SingleByte, .name = "CP1026", .description = "EBCDIC Latin 5", .group = kCentral, .table = &tables::cp1026},
    {.kind = K::SingleByte, .name = "CP1112", .description = "EBCDIC Baltic", .group = kCentral, .table = &tables::cp1112},
    {.kind = K::SingleByte, .name = "CP1122", .description = "EBCDIC Estonia", .group = kCentral, .table = &tables::cp1122},
    {.kind = K::SingleByte, .name = "CP1123", .description = "EBCDIC Ukraine", .group = kCentral, .table = &tables::cp1123},
    {.kind = K::SingleByte, .name = "CP1125", .description = "OEM Ukraine", .group = kCentral, .table = &tables::cp1125},
    {.kind = K::Unavailable, .name = "CP1131", .description = "OEM Belarus", .group = kCentral, .text = kNoBelarus},
    {.kind = K::SingleByte, .name = "CP1153", .description = "EBCDIC Latin 2", .group = kCentral, .table = &tables::cp1153},
    {.kind = K::SingleByte, .name = "CP1153-SW", .description = "EBCDIC Latin 2 - Swap LF/NL", .group = kCentral, .table = &tables::cp1153_sw},
    {.kind = K::SingleByte, .name = "CP1154", .description = "EBCDIC Cyrillic", .group = kCentral, .table = &tables::cp1154},
    {.kind = K::SingleByte, .name = "CP1155", .description = "EBCDIC Latin 5", .group = kCentral, .table = &tables::cp1155},
    {.kind = K::SingleByte, .name = "CP1156", .description = "EBCDIC Baltic", .group = kCentral, .table = &tables::cp1156},
    {.kind = K::SingleByte, .name = "CP1157", .description = "EBCDIC Estonia", .group = kCentral, .table = &tables::cp1157},
    {.kind = K::SingleByte, .name = "CP1158", .description = "EBCDIC Ukraine", .group = kCentral, .table = &tables::cp1158},
    {.kind = K::SingleByte, .name = "WIN-1250", .description = "Windows Latin 2", .group = kCentral, .table = &tables::win_1250},
    {.kind = K::SingleByte, .name = "WIN-1251", .description = "Windows Cyrillic", .group = kCentral, .table = &tables::win_1251},
    {.kind = K::SingleByte, .name = "WIN-1257", .description = "Windows Baltic", .group = kCentral, .table = &tables::win_1257},
    {.kind = K::SingleByte, .name = "CP5346", .description = "Windows Latin 2 + euro", .group = kCentral, .table = &tables::cp5346},
    {.kind = K::SingleByte, .name = "CP5347", .description = "Windows Cyrillic + euro", .group = kCentral, .table = &tables::cp5347},
    {.kind = K::SingleByte, .name = "CP5353", .description = "Windows Baltic + euro", .group = kCentral, .table = &tables::cp5353},
    {.kind = K::SingleByte, .name = "CP10029", .description = "Mac Central European", .group = kCentral, .table = &tables::cp10029},
    {.kind = K::SingleByte, .name = "CP10007", .description = "Mac Cyrillic", .group = kCentral, .table = &tables::cp10007},
    // East Asian
    {.kind = K::Standard, .name = "GB18030", .description = "Simplified Chinese", .group = kEastAsian, .codec = StandardCodec::Gb18030},
    {.kind = K::Standard, .name = "CP932", .description = "Japanese Shift_JIS", .group = kEastAsian, .codec = StandardCodec::ShiftJis},
    {.kind = K::Standard, .name = "CP51932", .description = "EUC Japanese", .group = kEastAsian, .codec = StandardCodec::EucJp},
    {.kind = K::Standard, .name = "CP950", .description = "OEM Traditional Chinese Big5", .group = kEastAsian, .codec = StandardCodec::Big5},
    {.kind = K::Standard, .name = "CP936", .description = "OEM Simplified Chinese GBK", .group = kEastAsian, .codec = StandardCodec::Gbk},
    {.kind = K::Cjk, .name = "GB2312", .description = "Simplified Chinese", .group = kEastAsian, .text = "EUC-CN"},
    {.kind = K::Cjk, .name = "CP51949", .description = "EUC Korean", .group = kEastAsian, .text = "EUC-KR"},
    {.kind = K::Standard, .name = "CP949", .description = "OEM Korean", .group = kEastAsian, .codec = StandardCodec::EucKr},
    {.kind = K::SingleByte, .name = "CP290", .description = "EBCDIC Japanese", .group = kEastAsian, .table = &tables::cp290},
    {.kind = K::Cjk, .name = "CP930", .description = "EBCDIC Japanese Katakana-Kanji", .group = kEastAsian, .text = "IBM930"},
    {.kind = K::Cjk, .name = "CP933", .description = "EBCDIC Korean", .group = kEastAsian, .text = "IBM933"},
    {.kind = K::Cjk, .name = "CP935", .description = "EBCDIC Simplified Chinese", .group = kEastAsian, .text = "IBM935"},
    {.kind = K::Cjk, .name = "CP937", .description = "EBCDIC Traditional Chinese", .group = kEastAsian, .text = "IBM937"},
    {.kind = K::Cjk, .name = "CP939", .description = "EBCDIC Japanese Latin-Kanji", .group = kEastAsian, .text = "IBM939"},
    {.kind = K::Cjk, .name = "CP964", .description = "EUC Traditional Chinese", .group = kEastAsian, .text = "EUC-TW"},
    {.kind = K::Standard, .name = "CP1363", .description = "Windows Korean", .group = kEastAsian, .codec = StandardCodec::EucKr},
    {.kind = K::Cjk, .name = "CP1364", .description = "EBCDIC Korean", .group = kEastAsian, .text = "IBM1364"},
    {.kind = K::Cjk, .name = "CP1383", .description = "EUC Simplified Chinese", .group = kEastAsian, .text = "EUC-CN"},
    {.kind = K::Standard, .name = "CP1386", .description = "OEM Simplified Chinese GBK", .group = kEastAsian, .codec = StandardCodec::Gbk},
    {.kind = K::Unavailable, .name = "CP5123", .description = "EBCDIC Japanese/Latin + euro", .group = kEastAsian, .text = kNo5123},
    {.kind = K::Standard, .name = "ISO-2022-JP", .description = "Japanese", .group = kEastAsian, .codec = StandardCodec::Iso2022Jp},
    {.kind = K::Unavailable, .name = "ISO-2022-JP1", .description = "Japanese", .group = kEastAsian, .text = kNoJp1},
    {.kind = K::Cjk, .name = "ISO-2022-JP2", .description = "Japanese", .group = kEastAsian, .text = "ISO-2022-JP-2"},
    {.kind = K::Cjk, .name = "ISO-2022-JP3", .description = "Japanese", .group = kEastAsian, .text = "ISO-2022-JP-3"},
    {.kind = K::Unavailable, .name = "ISO-2022-2004", .description = "Japanese", .group = kEastAsian, .text = kNoJp2004},
    {.kind = K::Cjk, .name = "ISO-2022-KR", .description = "Korean", .group = kEastAsian, .text = "ISO-2022-KR"},
    {.kind = K::Cjk, .name = "ISO-2022-KR1", .description = "Korean (IBM-25546)", .group = kEastAsian, .text = "ISO-2022-KR"},
    {.kind = K::Cjk, .name = "ISO-2022-CN", .description = "Chinese", .group = kEastAsian, .text = "ISO-2022-CN"},
    {.kind = K::Cjk, .name = "ISO-2022-CN-EXT", .description = "Chinese", .group = kEastAsian, .text = "ISO-2022-CN-EXT"},
    // South Asian
    {.kind = K::SingleByte, .name = "ISO-8859-11", .description = "Thai", .group = kSouthAsian, .table = &tables::iso_8859_11},
    {.kind = K::SingleByte, .name = "CP874", .description = "OEM Thai", .group = kSouthAsian, .table = &tables::cp874},
    {.kind = K::SingleByte, .name = "CP868", .description = "OEM Urdu", .group = kSouthAsian, .table = &tables::cp868},
    {.kind = K::SingleByte, .name = "CP918", .description = "EBCDIC Urdu", .group = kSouthAsian, .table = &tables::cp918},
    {.kind = K::SingleByte, .name = "CP1129", .description = "ISO-8 Vietnamese", .group = kSouthAsian, .table = &tables::cp1129},
    {.kind = K::SingleByte, .name = "CP1130", .description = "EBCDIC Vietnamese", .group = kSouthAsian, .table = &tables::cp1130},
    {.kind = K::SingleByte, .name = "CP1137", .description = "EBCDIC Devanagari", .group = kSouthAsian, .table = &tables::cp1137},
    {.kind = K::SingleByte, .name = "CP1164", .description = "EBCDIC Vietnamese", .group = kSouthAsian, .table = &tables::cp1164},
    {.kind = K::SingleByte, .name = "WIN-1258", .description = "Windows Vietnamese", .group = kSouthAsian, .table = &tables::win_1258},
    {.kind = K::SingleByte, .name = "CP5354", .description = "Windows Vietnam + euro", .group = kSouthAsian, .table = &tables::cp5354},
    {.kind = K::Unavailable, .name = "CP57002", .description = "ISCII Devanagari", .group = kSouthAsian, .text = kNoIscii},
    {.kind = K::Unavailable, .name = "CP57003", .description = "ISCII Bengali", .group = kSouthAsian, .text = kNoIscii},
    {.kind = K::Unavailable, .name = "CP57011", .description = "ISCII Punjabi(Gurmukhi)", .group = kSouthAsian, .text = kNoIscii},
    {.kind = K::Unavailable, .name = "CP57010", .description = "ISCII Gujarati", .group = kSouthAsian, .text = kNoIscii},
    {.kind = K::Unavailable, .name = "CP57007", .description = "ISCII Oriya", .group = kSouthAsian, .text = kNoIscii},
    {.kind = K::Unavailable, .name = "CP57004", .description = "ISCII Tamil", .group = kSouthAsian, .text = kNoIscii},
    {.kind = K::Unavailable, .name = "CP57005", .description = "ISCII Telugu", .group = kSouthAsian, .text = kNoIscii},
    {.kind = K::Unavailable, .name = "CP57008", .description = "ISCII Kannada", .group = kSouthAsian, .text = kNoIscii},
    {.kind = K::Unavailable, .name = "CP57009", .description = "ISCII Malayalam", .group = kSouthAsian, .text = kNoIscii},
    // Middle Eastern
    {.kind = K::SingleByte, .name = "ISO-8859-6", .description = "Arabic", .group = kMiddleEastern, .table = &tables::iso_8859_6},
    {.kind = K::SingleByte, .name = "ISO-8859-8", .description = "Hebrew", .group = kMiddleEastern, .table = &tables::iso_8859_8},
    {.kind = K::SingleByte, .name = "ISO-8859-9", .description = "Turkish", .group = kMiddleEastern, .table = &tables::iso_8859_9},
    {.kind = K::SingleByte, .name = "CP420", .description = "EBCDIC Arabic", .group = kMiddleEastern, .table = &tables::cp420},
    {.kind = K::SingleByte, .name = "CP424", .description = "EBCDIC Hebrew", .group = kMiddleEastern, .table = &tables::cp424},
    {.kind = K::SingleByte, .name = "CP720", .description = "MSDOS Arabic", .group = kMiddleEastern, .table = &tables::cp720},
    {.kind = K::SingleByte, .name = "CP857", .description = "OEM Turkish", .group = kMiddleEastern, .table = &tables::cp857},
    {.kind = K::SingleByte, .name = "CP862", .description = "OEM Hebrew", .group = kMiddleEastern, .table = &tables::cp862},
    {.kind = K::SingleByte, .name = "CP864", .description = "OEM Arabic", .group = kMiddleEastern, .table = &tables::cp864},
    {.kind = K::SingleByte, .name = "CP1097", .description = "EBCDIC Farsi", .group = kMiddleEastern, .table = &tables::cp1097},
    {.kind = K::Unavailable, .name = "CP1098", .description = "OEM Farsi", .group = kMiddleEastern, .text = kNoFarsi},
    {.kind = K::SingleByte, .name = "WIN-1254", .description = "Windows Turkish", .group = kMiddleEastern, .table = &tables::win_1254},
    {.kind = K::SingleByte, .name = "WIN-1255", .description = "Windows Hebrew", .group = kMiddleEastern, .table = &tables::win_1255},
    {.kind = K::SingleByte, .name = "WIN-1256", .description = "Windows Arabic", .group = kMiddleEastern, .table = &tables::win_1256},
    {.kind = K::SingleByte, .name = "CP4517", .description = "EBCDIC Maghreb/French", .group = kMiddleEastern, .table = &tables::cp4517},
    {.kind = K::SingleByte, .name = "CP4899", .description = "EBCDIC Hebrew", .group = kMiddleEastern, .table = &tables::cp4899},
    {.kind = K::SingleByte, .name = "CP5350", .description = "Windows Turkish + euro", .group = kMiddleEastern, .table = &tables::cp5350},
    {.kind = K::SingleByte, .name = "CP5351", .description = "Windows Hebrew + euro", .group = kMiddleEastern, .table = &tables::cp5351},
    {.kind = K::SingleByte, .name = "CP5352", .description = "Windows Arabic + euro", .group = kMiddleEastern, .table = &tables::cp5352},
    {.kind = K::SingleByte, .name = "CP10081", .description = "Mac Turkish", .group = kMiddleEastern, .table = &tables::cp10081},
};

// Adding or removing a row stops the build until this number is changed too, so a row lost in an
// edit cannot go unnoticed. It checks the count alone: swapped rows still compile, although the
// order of the first five matters.
static_assert(std::size(kRows) == 163);

// Compares byte by byte and folds only A to Z, so the outcome does not depend on the locale, and
// bytes outside ASCII must match exactly. Nothing is trimmed or normalised: "utf-8" equals
// "UTF-8", but "UTF8" does not.
constexpr bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
  // Different lengths can never match, because folding maps one byte to one byte. The test also
  // keeps b[i] in range, as the loop is bounded by the size of a alone.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // For 'U' this gives 85 - 65 + 97 = 117, which is 'u'. The arithmetic is done in int, hence
    // the cast back to char.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Converter name -> known, filled on first query of each name.
struct CjkAvailability {
  // Guards the map below. Every read and write of the map must happen while it is held, since an
  // insertion may rebalance the tree under another reader.
  std::mutex lock;
  // The key is an owned string, so an entry does not depend on the view it was made from. The
  // transparent comparator std::less<> lets find take a string_view directly; with the default
  // one, each query would have to build a std::string first. A stored false is an answer as well:
  // the name was tried and is not supported.
  std::map<std::string, bool, std::less<>> known;
};

// The cache is created on the first call, and the language guarantees that this happens once even
// with several threads. It therefore also works when called during the static initialisation of
// another source file, where a namespace-scope object might not be constructed yet. All callers
// get the same object, so the lock inside it really is shared.
CjkAvailability& cjk_availability() {
  static CjkAvailability cache;
  return cache;
}

bool cjk_known(std::string_view converter) {
  auto& cache = cjk_availability();
  // Held through the probe as well as the lookup, so two threads asking for the same new name
  // cannot both probe. The price is that a slow first probe makes queries for other names wait.
  // The probe must not lead back into this function, because a std::mutex cannot be locked twice
  // by one thread.
  std::lock_guard guard(cache.lock);
  auto it = cache.known.find(converter);
  // Runs only for a name not seen before; emplace returns an iterator and a flag, and the iterator
  // is what the return below needs. Both outcomes are stored, so a converter reported as missing
  // stays missing until the process ends. The probe finishes before anything is inserted: should
  // it throw, no entry is left behind, the guard releases the lock and the next query tries again.
  if (it == cache.known.end()) it = cache.known.emplace(std::string(converter), cjk_supports(converter)).first;
  // The bool is copied into the return value before the guard is destroyed, so nothing in the map
  // is used after the lock is released.
  return it->second;
}

}  // namespace

// Joins the row's name and the reason, which the encoding step copied into the error as strings.
// The error can therefore be displayed without looking the row up again.
std::string display_text(const EncodingUnavailable& error) {
  return fmt::format("{} is not available: {}", error.name, error.message);
}

// The span covers the static array itself, so it stays valid and its order is the table's order. A
// position in it is a row number, which decoding relies on when it looks up a Unicode row by kind.
std::span<const EncodingDef> encodings() { return kRows; }

// Tied to UTF-8 being the first row. Detection reports this row for input that is valid UTF-8
// without a mark, and decodes with it when the fallback cannot be used, so putting another row
// first would change both.
const EncodingDef& default_encoding() { return kRows[0]; }

// A linear search over the rows that returns the address of the table's own entry, not a copy.
// Only the name is compared, never the description, so "Greek" finds nothing. A row that is found
// may still be unusable: "CP1131" gives a valid pointer, and the availability check then supplies
// the reason.
const EncodingDef* find_encoding(std::string_view name) {
  for (const auto& row : kRows) {
    if (equal_ignoring_ascii_case(row.name, name)) return &row;
  }
  // The settings' former default fallback name; without it every Latin-1 file would open as lossy UTF-8.
  if (equal_ignoring_ascii_case(name, "CP1252")) return find_encoding("WIN-1252");
  // An unknown name is an ordinary result and not an error, so callers must test for null before
  // using the row.
  return nullptr;
}

// The sense is inverted compared with a plain yes or no: an empty optional means the row can be
// used, and a value is the reason why it cannot. Encoding calls this first and passes the reason
// on in its error, while detection needs only the yes or no.
std::optional<std::string> check_encoding(const EncodingDef& row) {
  switch (row.kind) {
    case K::Standard:
      return std::nullopt;
    case K::Cjk:
      // The first query for a converter name probes it and later ones read the cache. The key is
      // the converter and not the row, so GB2312 and CP1383, which both use "EUC-CN", share one
      // probe and one answer.
      if (cjk_known(row.text)) return std::nullopt;
      // Names the converter where the row's name might be expected: for CP930 the text mentions
      // IBM930. The row's name is added separately when the error is displayed.
      return fmt::format("The system's iconv has no {} converter.", row.text);
    case K::Unavailable:
      // Copies the constant into an owned string, because the other failing case builds its
      // message at run time and both must return the same type.
      return std::string(row.text);
    default:
      // Reached by the Unicode and SingleByte kinds, which need no named converter. A new kind
      // added to the enum would also land here and count as usable, so one that can fail needs its
      // own case.
      return std::nullopt;
  }
}

// Asks for the reason and keeps only whether there was one, so the two functions cannot disagree.
// For an unusable row the message string is built and thrown away; a caller that wants to show it
// should call check_encoding directly.
bool encoding_usable(const EncodingDef& row) { return !check_encoding(row).has_value(); }

}  // namespace penwright::io
