/*
 * Prepares the process, then runs the application with batched event delivery.
 */
#include "main/app_main.hpp"

int main() {
  varnosil::prepare_process();
  varnosil::app_main();
}
