// The web service stand-in as a program, for tests that drive the core from other processes:
// prints "PORT <n>" once it accepts connections and runs until its standard input closes.
#include <iostream>
#include <string>

#include "web_standin.hpp"

int main() {
  quorvel::test::WebStandin standin;
  standin.start();
  std::cout << "PORT " << standin.port() << std::endl;
  std::string line;
  while (std::getline(std::cin, line)) {
  }
  standin.stop();
  return 0;
}
