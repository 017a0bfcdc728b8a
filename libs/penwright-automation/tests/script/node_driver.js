// Runs the prelude and a probe script under Node with a recording bridge; prints one JSON line per
// bridge call ([op, args]) and a last ["uncaught", message] line when the probe throws.
"use strict";
const fs = require("fs");
const vm = require("vm");
const [preludeFile, probeFile, repliesFile, simpleList] = process.argv.slice(2);
const replies = JSON.parse(fs.readFileSync(repliesFile, "utf8"));
const lines = [];
function bridge(op, argsJson) {
  lines.push(JSON.stringify([op, JSON.parse(argsJson)]));
  return JSON.stringify(Object.prototype.hasOwnProperty.call(replies, op) ? replies[op] : { ok: null });
}
const prelude = vm.runInThisContext(fs.readFileSync(preludeFile, "utf8"), { filename: "<penwright-prelude>" });
prelude(bridge, simpleList.split(","));
try {
  vm.runInThisContext(fs.readFileSync(probeFile, "utf8"), { filename: "probe.js" });
} catch (e) {
  lines.push(JSON.stringify(["uncaught", String(e && e.message)]));
}
process.stdout.write(lines.join("\n") + "\n");
