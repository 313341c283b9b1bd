#pragma once
#include <QString>

// The address the program sends to the server as the client's: the last non-loopback
// IPv4 address of the machine's interfaces, else "255.255.255.255".
QString GetLocalIP();
