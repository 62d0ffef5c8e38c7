// The account-sync backend stand-in as a program, for tests that drive the core from other
// processes: prints "URL <address>" and "KEY <anon key>" once it accepts connections and runs
// until its standard input closes.
#include <iostream>
#include <string>

#include "cloud_standin.hpp"

int main() {
  quorvel::test::CloudStandin standin;
  if (auto started = standin.start(); !started) {
    std::cerr << "cloud stand-in: " << started.error() << std::endl;
    return 1;
  }
  std::cout << "URL " << standin.base_url() << "\nKEY " << standin.anon_key() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  standin.stop();
  return 0;
}
