// penwright-platform-services: the desktop stand-ins from a shell, for the script that checks them
// against trash-cli and a replaced program file.
//   trash PATH…        a line per path: where it went, or the error; exit 1 on any error
//   open-address URL   exit 1 when refused
//   cache-dir NAME     the folder, or the error and exit 1
//   program-path       prints the program file once a line comes on standard input
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include <platform/app_dirs.hpp>
#include <platform/desktop.hpp>
#include <platform/user_dirs.hpp>

int main(int argc, char** argv) {
  const std::string_view command = argc > 1 ? argv[1] : "";
  if (command == "trash") {
    int status = 0;
    for (int i = 2; i < argc; ++i) {
      const auto moved = platform::move_to_trash(argv[i]);
      if (moved) {
        std::cout << moved->string() << '\n';
      } else {
        std::cout << moved.error() << '\n';
        status = 1;
      }
    }
    return status;
  }
  if (command == "open-address" && argc == 3) {
    const auto opened = platform::open_address(argv[2]);
    if (!opened) std::cerr << opened.error() << '\n';
    return opened ? 0 : 1;
  }
  if (command == "cache-dir" && argc == 3) {
    const auto dir = platform::private_cache_dir(argv[2]);
    std::cout << (dir ? dir->string() : dir.error()) << '\n';
    return dir ? 0 : 1;
  }
  if (command == "program-path") {
    std::string line;
    std::getline(std::cin, line);
    std::cout << platform::program_path().value_or("").string() << std::endl;
    return 0;
  }
  std::cerr << "usage: penwright-platform-services trash PATH… | open-address URL | cache-dir NAME | program-path\n";
  return 2;
}
