#pragma once

// Waits for one key press after printing the console's usual prompt.
void waitForKeyPress();
