#pragma once
#include <cstdint>
#include <optional>
#include <utility>

#include "platform/app.hpp"

namespace varnosil {

// Prepares the standard descriptors and signals; aborts when that is impossible.
void prepare_process();

// Builds and runs the application; never returns.
[[noreturn]] void app_main(platform::EventDelivery delivery = platform::EventDelivery::Batched);

Status setup_app(platform::App& app);
void on_run_event(platform::App& app, const platform::RunEvent& event);

// The size the main window takes on a small screen, or nullopt when it keeps its own.
std::optional<std::pair<double, double>> fitted_window_size(uint32_t physical_width, uint32_t physical_height,
                                                            double scale_factor);

}  // namespace varnosil
