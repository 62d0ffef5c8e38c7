/*
 * Starts the application with the command line and default options, and returns its exit status.
 */
#include "app/shell.hpp"

int main(int argc, char** argv) { return quorvel::app::run(argc, argv, {}); }
