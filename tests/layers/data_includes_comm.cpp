// Must not build: the communication layer sits above the data model.
#include "framework/comm/vetos.h"

int data_includes_comm() { return zb::VETO_NAME; }
