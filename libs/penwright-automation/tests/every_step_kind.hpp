// Test support: a macro text with one step of every kind, blocks included, for the text, file and
// speed checks that want the whole vocabulary at once.
#pragma once

namespace penwright::automation::testing {

inline constexpr char every_step_kind[] =
    "\"typed \"text\" here\"\nCopy\nClearClipboard\nClipboard 3\nCloseFile\nNewFile\nOpen \"/tmp/a b.txt\"\nSave\n"
    "SaveAll\nSaveAs \"/tmp/c\"\nColumnInsert \"x\\ty\"\nColumnInsertNum -5 2 1 16\nColumnCut 3\nColumnDelete 4\n"
    "HexInsert 5\nHexDelete 6\nInsertMode\nOverStrikeMode\nKey Ctrl+Home\nGotoLine 10 2\nGotoPageSelect 3\n"
    "GotoBookmark -1\nStartSelect\nEndSelect\nLegacyReOn\nUnixReOn\nPerlReOn\nFind MatchCase RegExp \"a.b\"\n"
    "Replace Up \"a\" \"b\"\nFindInFiles Recursive \"/src\" \"*.cpp;*.hpp\" \"needle\"\n"
    "ReplInFiles MatchWord \"/src\" \"*.md\" \"old\" \"new\"\nGetString \"Name?\"\nGetValue \"Count?\"\n"
    "Template 2\nRunTool \"make\"\nPlayMacro 3 \"other\"\nIfCharIs 32\n  Loop 4\n    IfFound\n      ExitLoop\n"
    "    Else\n      DeleteLine\n    EndIf\n  EndLoop\nEndIf\nExitMacro\nCommand \"view.zoom\" \"{\\\"a\\\":[1,-2,1.5]}\"\n";

}  // namespace penwright::automation::testing
