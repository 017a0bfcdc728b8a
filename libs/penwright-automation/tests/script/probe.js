// Drives every part of the editor object; errors are written out so both engines record them.
function note(f) {
  try { f(); } catch (e) { editor.outputWindow.write(e.name + ": " + e.message); }
}
var d = editor.activeDocument;
note(function () { editor.outputWindow.write(d === editor.activeDocument); });
note(function () { editor.outputWindow.write(editor.activeDocument === null); });
var all = editor.document;
note(function () { editor.outputWindow.write([Object.isFrozen(all), all.length, all[0] === d, all !== editor.document]); });
editor.clearClipboard();
note(function () { editor.outputWindow.write(editor.clipboardContent); });
editor.clipboardContent = "new";
note(function () { editor.clipboardIdx = 2; });
note(function () { editor.outputWindow.write(editor.clipboardIdx); });
editor.selectClipboard(3);
editor.closeFile("/x");
editor.closeFile("/y", 2);
note(function () { editor.outputWindow.write(editor.newFile() === editor.newFile()); });
note(function () { editor.outputWindow.write(editor.open("/z") === null); });
editor.save(); editor.saveAll(); editor.saveAs("^s.bak");
note(function () { editor.outputWindow.write(editor.getString("Name?")); });
note(function () { editor.outputWindow.write(editor.getValue("N?", 1)); });
editor.messageBox(42);
editor.messageBox("m", "t");
editor.insertMode(); editor.overStrikeMode();
note(function () { editor.outputWindow.write([editor.insOvrMode, editor.regexMode]); });
editor.legacyReOn(); editor.unixReOn(); editor.perlReOn();
editor.runTool("lint");
var o = editor.outputWindow;
o.clear(); o.copy(); o.showOutput(); o.showStatus(true); o.showWindow(false); o.write(); o.write({a: [1]});
note(function () { o.write(o.visible); });
note(function () { editor.outputWindow = 1; });
note(function () { editor.frInFiles = 1; });

d.setActive();
note(function () {
  o.write([d.path, d.fileSize, d.selection, d.currentChar, d.currentColumnNum, d.currentLineNum,
           d.currentPos, d.columnMode, d.hexMode]);
});
note(function () { d.path = "x"; });
d.copy(); d.timeDate(); d.ansiToOem();
note(function () { d.copy(1); });
d.write("a^cb"); d.hexInsert(2);
note(function () { d.hexDelete(-1); });
d.gotoLine(10); d.gotoLine(10, null); d.gotoLineSelect(3, 4);
d.gotoBookmark(-1); d.gotoBookmarkSelect(2);
d.key("Down"); d.startSelect(); d.endSelect();
d.columnInsert("|"); d.columnInsertNum(1, 2); d.columnInsertNum(-1, 1, 1, "x");
d.columnCut(2); d.columnDelete(3); d.insertTemplate(0);
note(function () {
  o.write([d.isChar("é"), d.isChar(233), d.isChar(""), d.isCharGt("a"), d.isCharGt(300), d.isCharGt(""),
           d.isColNum(3), d.isColNum("3"), d.isColNumGt(2), d.isEof(), d.isSel(), d.isHexModeOn(),
           d.isExt(".gz"), d.isExt("gz"), d.isExt("tar.gz"), d.isName("b.tar"), d.isName("b"),
           d.isFound(), d.isNotFound()]);
});
var fr = d.findReplace;
note(function () { o.write(fr === d.findReplace); });
note(function () { o.write(fr.find("needle")); });
note(function () { fr.mode = 3; });
note(function () { fr.fromCol = -1; });
fr.toCol = -1;
note(function () { fr.matchCase = 1; });
fr.regExp = true; fr.mode = 2;
note(function () { o.write(fr.replace("a", "b")); });
var ff = editor.frInFiles;
note(function () { ff.directoryStart = 3; });
note(function () { ff.filesToSearch = 4; });
ff.directoryStart = "/src"; ff.searchSubs = true;
note(function () { o.write([ff.find("x"), ff.replace("x", "y")]); });
note(function () { editor = null; o.write(typeof editor); });
d.hexDelete(-1);
