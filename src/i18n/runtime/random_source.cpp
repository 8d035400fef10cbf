/*
 * Fills marker bytes from the system's randomness, passing any failure description back.
 */
#include "i18n/runtime/random_source.hpp"

#include "support/system_random.hpp"

namespace zarvo::i18n {

std::optional<std::string> SystemRandom::fill(MarkerBytes& bytes) { return support::fill_system_random(bytes); }

}  // namespace zarvo::i18n
