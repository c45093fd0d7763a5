// Benchmark scenes of the triangle path, compiled against this renderer (bench_triangles) and
// against Mesa (the reference helper), so that both time exactly the same calls.
#pragma once

// The index of a benchmark scene by name ("gouraud_layers", "combiner_layers",
// "quality_small_triangles", ...), or -1.
int benchSceneIndex(const char* name);
const char* benchSceneName(int index);
int benchSceneCount();
// Draws one frame of the scene (the first call of a process also makes its texture).
void benchScene(int index, int width, int height);
