// Process entry of tivoro-desktop.

#include "shell/process.hpp"
#include "shell/run.hpp"

int main(int argc, char** argv) {
  shell::remember_process(argc, argv);
  tivoro_desktop::main();
}
