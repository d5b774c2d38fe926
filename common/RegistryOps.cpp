#include "RegistryOps.h"
