#pragma once
// The desktop around the program's files: whether it names a program that opens a type.

#include <QString>

#include <functional>

// True when the desktop has a program for the MIME type. Default: xdg-mime's answer.
using TkvDesktopProbe = std::function<bool(const QString& mimeType)>;
// An empty function restores the default; returns the one it replaces.
TkvDesktopProbe SetKvDesktopProbe(TkvDesktopProbe probe);
bool KvDesktopHasProgramFor(const QString& mimeType);
// The same for a file, its type taken from its name and content.
bool KvDesktopHasProgramForFile(const QString& fileName);
