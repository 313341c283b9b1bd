// The owner of a precompiled header; nothing of its own.
