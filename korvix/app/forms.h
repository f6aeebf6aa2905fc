// The program-wide windows of Korvix, created at start-up in this order: the main window, then the
// bootloader, cursor, font, bin combiner, GIF, audio and flash image tool windows.
#pragma once

#include <memory>

#include "korvix/app/main_window.h"
#include "korvix/audio/audio_window.h"
#include "korvix/boot/boot_window.h"
#include "korvix/combine/combine_window.h"
#include "korvix/cursor/cursor_window.h"
#include "korvix/flashimage/flash_window.h"
#include "korvix/font/font_window.h"
#include "korvix/gif/gif_window.h"

extern TForm1* Form1;
extern TForm2* Form2;
extern TForm3* Form3;
extern TForm4* Form4;
extern TForm5* Form5;
extern TForm6* Form6;
extern TForm7* Form7;
extern TForm8* Form8;

// Creates the eight windows, all hidden, and sets Form1 ... Form8. The tool windows belong to the
// main window and stay above it; they end with it. The caller owns the main window and shows it.
std::unique_ptr<TForm1> CreateForms();
// Forgets the windows (the main window's destructor calls it).
void ClearForms();
