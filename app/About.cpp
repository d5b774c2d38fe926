// The About window.
#include "About.h"
