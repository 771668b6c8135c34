#include "app/commands.hpp"

namespace orvessa::app {

void run_masking(feedback& context, const std::string&) {
  show_error(context, "Hata", "Maskeleme bu surumde henuz yok.");
}

}  // namespace orvessa::app
