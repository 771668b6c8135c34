#include "app/commands.hpp"

namespace orvessa::app {

void run_unmasking(feedback& context, const std::string&) {
  show_error(context, "Hata", "Geri yukleme bu surumde henuz yok.");
}

}  // namespace orvessa::app
