(function (bridge, SIMPLE) {
  "use strict";

  // The only path to the editor: one operation, its arguments as a JSON array, one answer.
  function call(op, ...args) {
    const answer = JSON.parse(bridge(op, JSON.stringify(args)));
    if (Object.prototype.hasOwnProperty.call(answer, "err")) throw new Error(answer.err);
    return answer.ok;
  }

  function ro(obj, name, get) {
    Object.defineProperty(obj, name, {
      get,
      set() { throw new TypeError(name + " is read-only"); },
      enumerable: true,
      configurable: false,
    });
  }

  function typed(obj, store, name, kind) {
    Object.defineProperty(obj, name, {
      get() { return store[name]; },
      set(v) {
        if (!kind.check(v)) throw new TypeError(name + " must be " + kind.what);
        store[name] = v;
      },
      enumerable: true,
      configurable: false,
    });
  }

  const bool = { check: (v) => typeof v === "boolean", what: "true or false" };
  function int(lo, hi) {
    return {
      check: (v) => Number.isInteger(v) && lo <= v && v <= hi,
      what: "an integer from " + String(lo) + " to " + String(hi),
    };
  }
  const str = { check: (v) => typeof v === "string", what: "a string" };

  function noArgs(name, fn) {
    return function (...args) {
      if (args.length > 0) throw new TypeError(name + " takes no arguments");
      return fn();
    };
  }

  function baseName(path) {
    const p = String(path);
    return p.slice(p.lastIndexOf("/") + 1);
  }
  function stem(path) {
    const base = baseName(path);
    const dot = base.lastIndexOf(".");
    return dot > 0 ? base.slice(0, dot) : base;
  }
  function ext(path) {
    const base = baseName(path);
    const dot = base.lastIndexOf(".");
    return dot > 0 ? base.slice(dot + 1) : "";
  }

  // Builds a settings object over `defaults` (name, kind, initial value), with find and replace.
  function settings(defaults, find, replace) {
    const obj = {};
    const store = {};
    for (const [name, kind, initial] of defaults) {
      store[name] = initial;
      typed(obj, store, name, kind);
    }
    obj.find = (query) => find(store, query);
    obj.replace = (query, replacement) => replace(store, query, replacement);
    return obj;
  }

  function docController(id) {
    const max = Number.MAX_SAFE_INTEGER;
    return settings(
      [
        ["matchCase", bool, false], ["matchWord", bool, false], ["regExp", bool, false],
        ["preserveCase", bool, false], ["searchInColumn", bool, false], ["replaceAll", bool, false],
        ["replaceInAllOpen", bool, false], ["selectText", bool, false], ["searchAscii", bool, true],
        ["searchDown", bool, true], ["mode", int(0, 2), 0], ["fromCol", int(0, max), 0],
        ["toCol", int(-1, max), -1],
      ],
      (store, query) => call("doc.find", id, store, query),
      (store, query, replacement) => call("doc.replace", id, store, query, replacement));
  }

  function filesController() {
    return settings(
      [
        ["matchCase", bool, false], ["matchWord", bool, false], ["regExp", bool, false],
        ["preserveCase", bool, false], ["searchSubs", bool, false], ["ignoreHiddenSubs", bool, false],
        ["unicodeSearch", bool, false], ["displayLinesDoNotMatch", bool, false],
        ["reverseSearch", bool, false], ["useOutputWindow", bool, false], ["logChanges", bool, false],
        ["directoryStart", str, ""], ["searchInFilesTypes", str, "*"], ["filesToSearch", int(0, 3), 0],
      ],
      (store, query) => call("files.find", store, query),
      (store, query, replacement) => call("files.replace", store, query, replacement));
  }

  const docs = new Map();

  function makeDoc(id) {
    const d = {};
    const info = () => call("doc.info", id);
    const firstCodePoint = (s) => s.codePointAt(0);
    d.setActive = () => { call("doc.setActive", id); };
    for (const name of ["path", "fileSize", "selection", "currentChar", "currentColumnNum",
                        "currentLineNum", "currentPos", "columnMode", "hexMode"]) {
      ro(d, name, () => info()[name]);
    }
    for (const name of SIMPLE) d[name] = noArgs(name, () => { call("doc.op", id, name); });
    d.write = (text) => { call("doc.write", id, text); };
    d.hexInsert = (n) => { call("doc.hexInsert", id, n); };
    d.hexDelete = (n) => { call("doc.hexDelete", id, n); };
    d.gotoLine = (line, column) => { call("doc.gotoLine", id, line, column === undefined ? 0 : column, false); };
    d.gotoLineSelect = (line, column) => { call("doc.gotoLine", id, line, column === undefined ? 0 : column, true); };
    d.gotoBookmark = (index) => { call("doc.gotoBookmark", id, index, false); };
    d.gotoBookmarkSelect = (index) => { call("doc.gotoBookmark", id, index, true); };
    d.key = (name) => { call("doc.key", id, name); };
    d.startSelect = () => { call("doc.select", id, true); };
    d.endSelect = () => { call("doc.select", id, false); };
    d.columnInsert = (text) => { call("doc.columnInsert", id, text); };
    d.columnInsertNum = (start, increment, leadingZero, hex) => {
      call("doc.columnInsertNum", id, start, increment, !!leadingZero, !!hex);
    };
    d.columnCut = (count) => { call("doc.columnCut", id, count); };
    d.columnDelete = (count) => { call("doc.columnDelete", id, count); };
    d.insertTemplate = (index) => { call("doc.insertTemplate", id, index); };
    d.isChar = (v) => {
      const c = d.currentChar;
      if (typeof v === "number") return c !== "" && firstCodePoint(c) === v;
      return c === String(v);
    };
    d.isCharGt = (v) => {
      const c = d.currentChar;
      if (c === "") return false;
      if (typeof v === "number") return firstCodePoint(c) > v;
      const s = String(v);
      return s !== "" && firstCodePoint(c) > firstCodePoint(s);
    };
    d.isColNum = (n) => d.currentColumnNum === n;
    d.isColNumGt = (n) => d.currentColumnNum > n;
    d.isEof = () => {
      const i = info();
      return i.currentPos >= i.fileSize;
    };
    d.isSel = () => info().selection !== "";
    d.isHexModeOn = () => info().hexMode;
    d.isExt = (v) => {
      const want = String(v);
      return ext(info().path) === (want.startsWith(".") ? want.slice(1) : want);
    };
    d.isName = (v) => stem(info().path) === String(v);
    d.isFound = () => call("doc.isFound", id);
    d.isNotFound = () => !call("doc.isFound", id);
    const fr = docController(id);
    ro(d, "findReplace", () => fr);
    return d;
  }

  function docFor(id) {
    if (id === null || id === undefined) return null;
    let d = docs.get(id);
    if (d === undefined) {
      d = makeDoc(id);
      docs.set(id, d);
    }
    return d;
  }

  const files = filesController();

  const out = {
    clear() { call("out.clear"); },
    copy() { call("out.copy"); },
    showOutput(f) { call("out.show", "output", f); },
    showStatus(f) { call("out.show", "status", f); },
    showWindow(f) { call("out.show", "window", f); },
    write(line) { call("out.write", line); },
  };
  ro(out, "visible", () => call("out.visible"));

  const editor = {};
  ro(editor, "activeDocument", () => docFor(call("app.activeDocument")));
  ro(editor, "document", () => Object.freeze(call("app.documents").map(docFor)));
  editor.clearClipboard = () => { call("app.setClipboard", ""); };
  Object.defineProperty(editor, "clipboardContent", {
    get() { return call("app.clipboard"); },
    set(v) { call("app.setClipboard", v); },
    enumerable: true,
    configurable: false,
  });
  ro(editor, "clipboardIdx", () => call("app.clipboardIdx"));
  editor.selectClipboard = (i) => { call("app.selectClipboard", i); };
  editor.closeFile = (path, mode) => { call("app.closeFile", path, mode === undefined ? 0 : mode); };
  editor.newFile = () => docFor(call("app.newFile"));
  editor.open = (path) => docFor(call("app.open", path));
  editor.save = () => { call("app.save"); };
  editor.saveAll = () => { call("app.saveAll"); };
  editor.saveAs = (path) => { call("app.saveAs", path); };
  editor.getString = (prompt, mode) => call("app.getString", prompt, mode === undefined ? 0 : mode);
  editor.getValue = (prompt, mode) => call("app.getValue", prompt, mode === undefined ? 0 : mode);
  editor.messageBox = (message, title) => {
    call("app.messageBox", String(message), String(title === undefined ? "" : title));
  };
  editor.insertMode = () => { call("app.insertMode", true); };
  editor.overStrikeMode = () => { call("app.insertMode", false); };
  ro(editor, "insOvrMode", () => call("app.insOvrMode"));
  editor.legacyReOn = () => { call("app.setDialect", 0); };
  editor.unixReOn = () => { call("app.setDialect", 1); };
  editor.perlReOn = () => { call("app.setDialect", 2); };
  ro(editor, "regexMode", () => call("app.regexMode"));
  editor.runTool = (name) => { call("app.runTool", name); };
  ro(editor, "frInFiles", () => files);
  ro(editor, "outputWindow", () => out);

  Object.defineProperty(globalThis, "editor", {
    value: editor,
    writable: false,
    enumerable: true,
    configurable: false,
  });
})
