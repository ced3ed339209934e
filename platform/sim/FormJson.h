#pragma once
#include <nlohmann/json.hpp>

#include "platform/Form.h"

namespace ventoria {

// The state of every control of a form, keyed by "Name" or "Name(i)", as one object.
nlohmann::json formToJson(const Form& form);

}  // namespace ventoria
