// The engine's message boxes in the player: a modal box captioned as the engine asks, without
// an owner, shown by the main thread while the engine's thread waits for it to be closed.
#pragma once

// Makes show_message_box (platform/message_box.h) show such boxes. Call on the main thread
// after the QApplication exists.
void install_engine_message_box();

// Closes the engine's open boxes and answers the requests not yet shown, so that every engine
// thread waiting for a box goes on. A Stop calls it while it waits for the engine: the main
// thread cannot show boxes then, and the engine is being stopped anyway. Main thread only.
void close_engine_message_boxes();
