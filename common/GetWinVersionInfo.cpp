#include "GetWinVersionInfo.h"
