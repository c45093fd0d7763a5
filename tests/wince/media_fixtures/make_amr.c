/* Writes the AMR fixtures: one second of a sine at half of full scale, 440 Hz in AMR-NB (8 kHz,
   12.2 kbit/s) as sine440.amr and 1 kHz in AMR-WB (16 kHz, 23.85 kbit/s) as sine1k.awb, each in
   the storage format (magic line, then frames). Not built with the project; see README.md. */
#include <math.h>
#include <stdio.h>

#include <opencore-amrnb/interf_enc.h>
#include <vo-amrwbenc/enc_if.h>

static void sine(short* out, int count, int first, double hz, int rate) {
  for (int i = 0; i < count; ++i) out[i] = (short)lrint(0.5 * 32767 * sin(2 * M_PI * hz * (first + i) / rate));
}

int main(void) {
  short speech[320];
  unsigned char frame[64];
  FILE* nb = fopen("sine440.amr", "wb");
  void* nbState = Encoder_Interface_init(0);
  fputs("#!AMR\n", nb);
  for (int f = 0; f < 50; ++f) {
    sine(speech, 160, f * 160, 440, 8000);
    fwrite(frame, 1, (size_t)Encoder_Interface_Encode(nbState, MR122, speech, frame, 0), nb);
  }
  Encoder_Interface_exit(nbState);
  fclose(nb);
  FILE* wb = fopen("sine1k.awb", "wb");
  void* wbState = E_IF_init();
  fputs("#!AMR-WB\n", wb);
  for (int f = 0; f < 50; ++f) {
    sine(speech, 320, f * 320, 1000, 16000);
    fwrite(frame, 1, (size_t)E_IF_encode(wbState, 8, speech, frame, 0), wb);
  }
  E_IF_exit(wbState);
  fclose(wb);
  return 0;
}
