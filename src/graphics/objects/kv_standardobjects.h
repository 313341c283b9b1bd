#pragma once
// The standard drawing classes with the application's class factory, so drawings read
// from files make them again by class key. The program's start-up calls it through the
// standard-objects hook (kv_graphicsstartup.h), once, before any drawing is opened.

// "layer", "block", "line", "pline", "text" and "mtext", each at version 0 (any version
// no better registration answers), with creators that make the object without owner.
void KvgRegisterStandardObjects();
