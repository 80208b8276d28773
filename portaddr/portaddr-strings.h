// Ids of the resolver's own strings (portaddr32.krc).
#pragma once

#define IDS_SOCKET_INIT_FAILED 101
