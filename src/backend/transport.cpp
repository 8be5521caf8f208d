#include "backend/firebase.h"
