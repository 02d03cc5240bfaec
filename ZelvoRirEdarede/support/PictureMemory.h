#pragma once

namespace zelvo::app {

// Keeps the memory of freed pictures with the process for the next ones. Every painted item of
// the software-drawn views paints into a new picture the size of the item and copies it once
// before its first frame; with the C library's default, each such picture is mapped afresh and
// every page of it faults in, which on a virtual machine costs more than the painting. Call once,
// before the first window.
void keepPictureMemory();

} // namespace zelvo::app
