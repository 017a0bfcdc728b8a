// Test notation for documents with carets: "ab|c" is a caret after "ab", "a[bc]d" selects "bc"
// (anchor at "[", head at "]"). Shared by the editor and command tests.
#pragma once

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "doc/document.hpp"
#include "doc/utf8_text.hpp"
#include "editor/view_state.hpp"

namespace penwright::editor::testing {

struct Marked {
  std::string text;
  std::vector<Selection> selections;
};

inline Marked parse_marked(std::string_view marked) {
  Marked out;
  std::uint64_t chars = 0;
  std::uint64_t anchor = 0;
  for (std::size_t i = 0; i < marked.size(); ++i) {
    char c = marked[i];
    if (c == '|') {
      out.selections.push_back({chars, chars});
    } else if (c == '[') {
      anchor = chars;
    } else if (c == ']') {
      out.selections.push_back({anchor, chars});
    } else {
      out.text.push_back(c);
      chars += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }
  }
  return out;
}

// A document and a view holding the marked selections (unmerged, as given).
struct Scene {
  doc::Document doc;
  EditorView view;
};

inline Scene make_scene(std::string_view marked, doc::LineEnding ending = doc::LineEnding::Lf) {
  Marked m = parse_marked(marked);
  Scene s{doc::Document::from_text(m.text, ending, "UTF-8"), new_editor_view(0)};
  s.view.document_id = s.doc.id;
  if (!m.selections.empty()) s.view.selections = m.selections;
  return s;
}

// The document text with the view's selections marked the same way.
inline std::string render(const doc::Document& doc, const EditorView& view) {
  std::string text = doc.text.to_string();
  std::vector<std::pair<std::uint64_t, char>> marks;
  for (const Selection& s : view.selections) {
    if (s.anchor == s.head) {
      marks.push_back({s.head, '|'});
    } else {
      marks.push_back({s.anchor, '['});
      marks.push_back({s.head, ']'});
    }
  }
  std::stable_sort(marks.begin(), marks.end(), [](auto& a, auto& b) { return a.first < b.first; });
  std::string out;
  std::uint64_t chars = 0;
  std::size_t m = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    bool boundary = i == text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (boundary) {
      while (m < marks.size() && marks[m].first == chars) out.push_back(marks[m++].second);
      ++chars;
    }
    if (i < text.size()) out.push_back(text[i]);
  }
  return out;
}

inline std::string render(const Scene& s) { return render(s.doc, s.view); }

}  // namespace penwright::editor::testing
