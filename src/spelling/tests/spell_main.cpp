// penwright-spell: `check FILE [WORD…]` prints each misspelt word and its count as the Spell Check
// window lists them (the WORDs are personal words); `suggest WORD` prints aspell's suggestions.
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "spelling/aspell_run.hpp"
#include "spelling/spell_check_job.hpp"

using namespace penwright::spelling;

namespace {

// Returns 0 once the check has run, whether or not it found misspellings, 1 if the check failed
// and 2 if the file cannot be opened.
int check(const char* file, std::vector<std::string> personal) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "penwright-spell: cannot read %s\n", file);
    return 2;
  }
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // With an empty `repaint` nothing announces the result, so the loop below polls for it every 2
  // ms.
  SpellCheckRun run = start_spell_check(std::move(text), std::move(personal), {});
  std::optional<SpellCheckResult> result;
  while (!(result = run.try_receive())) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  if (!*result) {
    std::fprintf(stderr, "%s\n", result->error().c_str());
    return 1;
  }
  for (const auto& [word, count] : count_words(**result)) std::printf("%s\t%zu\n", word.c_str(), count);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string command = argc > 1 ? argv[1] : "";
  // For `check a.txt` argc is 3 and the range from `argv + 3` is empty, so there are no personal
  // words; `check a.txt foo` gives {foo}.
  if (command == "check" && argc >= 3) return check(argv[2], std::vector<std::string>(argv + 3, argv + argc));
  if (command == "suggest" && argc == 3) {
    // A failed run gives an empty list, so it prints nothing and still returns 0.
    for (const std::string& word : suggest_words(argv[2])) std::printf("%s\n", word.c_str());
    return 0;
  }
  std::fprintf(stderr, "usage: penwright-spell check FILE [WORD...] | suggest WORD\n");
  return 2;
}
