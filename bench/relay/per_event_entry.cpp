// The application with one page script call per event: the relay benchmark's baseline.
#include "main/app_main.hpp"

int main() {
  varnosil::prepare_process();
  varnosil::app_main(varnosil::platform::EventDelivery::PerEvent);
}
