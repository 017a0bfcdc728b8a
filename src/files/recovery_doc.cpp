// Between Documents and recovery snapshots.
#include "files/recovery_doc.hpp"

#include <penwright-io/registry.hpp>

#include "doc/history.hpp"
#include "lang/language.hpp"

namespace penwright::files {

// The limit is inclusive and counts characters, not bytes: 49,999,999 still qualifies.
bool snapshot_eligible(const doc::Document& document, bool has_hex_view) {
  return doc::is_modified(document) && !has_hex_view && doc::char_count(document) <= max_recovery_chars;
}

Recovery recovery_from_document(const doc::Document& document) {
  Recovery record;
  if (document.path) record.path = document.path->string();
  record.text = document.text.slice_bytes(0, document.text.len_bytes());
  record.encoding = std::string(document.encoding);
  record.bom = document.bom;
  record.eol = std::string(doc::line_ending_text(document.line_ending));
  record.language = std::string(document.language);
  return record;
}

void apply_recovery(doc::Document& target, const Recovery& record) {
  doc::set_text(target, record.text, {doc::Selection{}});
  if (record.path && !target.path) target.path = fs::path(*record.path);
  const io::EncodingDef* encoding = io::find_encoding(record.encoding);
  // The name comes from the registry entry, not from the record, so the target ends up with one
  // the registry knows.
  target.encoding = encoding ? encoding->name : io::default_encoding().name;
  target.bom = record.bom;
  target.language = lang::language_by_id(record.language).id;
  // A text that matches none of the three leaves the target's own line ending in place.
  for (const doc::LineEnding ending : {doc::LineEnding::Lf, doc::LineEnding::Crlf, doc::LineEnding::Cr}) {
    if (record.eol == doc::line_ending_text(ending)) target.line_ending = ending;
  }
  // Counting as modified also makes the document a candidate for a new snapshot, which matters
  // because restore_recovery deletes the old file once the text is back.
  target.forced_modified = true;
}

}  // namespace penwright::files
