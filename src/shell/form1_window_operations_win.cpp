#include <windows.h>

#include "framework/errors.h"
#include "shell/form1_adapters.h"
#include "shell/globals.h"
#include "shell/main_form.h"

void Form1WindowOperations::Minimize() { vcl::Application->Minimize(); }

void Form1WindowOperations::Maximize() { form_.SetWindowState(vcl::TWindowState::wsMaximized); }

void Form1WindowOperations::Restore() {
  form_.SetWindowState(vcl::TWindowState::wsNormal);
  if (IsIconic(vcl::Application->Handle())) vcl::Application->Restore();
}

int32_t Form1WindowOperations::Left() { return form_.Left(); }

int32_t Form1WindowOperations::Top() { return form_.Top(); }

void Form1WindowOperations::SetLeft(int32_t left) { form_.SetLeft(left); }

void Form1WindowOperations::SetTop(int32_t top) { form_.SetTop(top); }

void Form1WindowOperations::SetWidth(int32_t width) { form_.SetWidth(width); }

void Form1WindowOperations::SetHeight(int32_t height) { form_.SetHeight(height); }

void Form1WindowOperations::Pause(int32_t milliseconds) { Sleep(milliseconds > 0 ? milliseconds : 0); }

void Form1WindowOperations::MaskOn(const std::string&) { throw vcl::Exception("The window shape is not available"); }

void Form1WindowOperations::MaskOff() { throw vcl::Exception("The window shape is not available"); }

void Form1WindowOperations::MaskAdd(int32_t, int32_t, const std::string&) {
  throw vcl::Exception("The window shape is not available");
}

void Form1WindowOperations::CloseByCommand() {
  CloseByEscOrCommand = true;
  ExitByCommand = true;
  form_.Close();
}

void Form1WindowOperations::SetMouseMoveExits() { MouseMoveExits = true; }

void Form1WindowOperations::SetKeyPressExits() { KeyPressExits = true; }
