#include "model/money.h"

// Implemented with the order model.
