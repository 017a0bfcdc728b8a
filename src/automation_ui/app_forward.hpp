// The App and the toolkit's Ui, for the automation headers that only take them by reference.
#pragma once

namespace penwright::app {
struct App;
}
namespace brisa::ui {
class Ui;
}
