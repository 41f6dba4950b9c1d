// "SaveLight();": the light poll, with the readings appended to light.log in
// the working directory instead of shown on the console.
#pragma once

void save_light_command();
