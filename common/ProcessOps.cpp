#include "ProcessOps.h"
