// The About box (dialog 3000) and the License box (dialog 3001), both modal with an OK button.
#pragma once

#include <cstdint>

class QWidget;

constexpr int32_t AboutDialogId = 3000;
constexpr int32_t LicenseDialogId = 3001;

// The texts the boxes show.
const char* about_text();
const char* license_text();

void run_about_box(QWidget* owner);
void run_license_box(QWidget* owner);
