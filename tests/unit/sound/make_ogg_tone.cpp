// Writes an Ogg Vorbis file of a synthesized tone for the sound tests: left
// (or mono) channel 1000 Hz, right channel 2000 Hz, amplitude one half.
// Built against libvorbisenc alone: the reference encoder and the integer
// decoder share symbol names, so they must never meet in one program.
//   make_ogg_tone OUT RATE CHANNELS SECONDS [QUALITY]
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// An ogg_page keeps its header and body in two separate buffers, so both are written, header
// first. A short write of either gives false, and the body is not tried after a failed header.
bool writePage(std::FILE* out, const ogg_page& page)
{
    return std::fwrite(page.header, 1, page.header_len, out) == static_cast<size_t>(page.header_len) &&
           std::fwrite(page.body, 1, page.body_len, out) == static_cast<size_t>(page.body_len);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s OUT RATE CHANNELS SECONDS [QUALITY]\n", argv[0]);
        return 2;
    }
    const long rate = std::atol(argv[2]);
    const int channels = std::atoi(argv[3]);
    // SECONDS may be a fraction, and the product is cut to whole frames: 0.5 at 44100 gives 22050.
    const long frames = static_cast<long>(std::atof(argv[4]) * rate);
    const float quality = argc > 5 ? static_cast<float>(std::atof(argv[5])) : 0.3f;

    vorbis_info vi;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, quality) != 0) {
        std::fprintf(stderr, "vorbis_encode_init_vbr failed\n");
        return 1;
    }
    vorbis_comment vc;
    vorbis_comment_init(&vc);
    vorbis_dsp_state vd;
    vorbis_analysis_init(&vd, &vi);
    vorbis_block vb;
    vorbis_block_init(&vd, &vb);
    ogg_stream_state os;
    // The serial number marks each page as part of this stream. A constant keeps it the same from
    // run to run.
    ogg_stream_init(&os, 20240601);

    std::FILE* out = std::fopen(argv[1], "wb");
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    ogg_packet header, header_comment, header_code;
    vorbis_analysis_headerout(&vd, &vc, &header, &header_comment, &header_code);
    ogg_stream_packetin(&os, &header);
    ogg_stream_packetin(&os, &header_comment);
    ogg_stream_packetin(&os, &header_code);
    ogg_page page;
    // Flushing forces out pages that are not yet full, so the three header packets end on a page
    // of their own and audio starts on a fresh one, as Vorbis in Ogg requires. After a failed
    // write, ok stays false and nothing more is written.
    bool ok = true;
    while (ogg_stream_flush(&os, &page) != 0) ok = ok && writePage(out, page);

    const long block = 1024;
    long done = 0;
    bool eos = false;
    while (!eos) {
        // Once done reaches frames this is 0, which leads to the end-of-stream branch below.
        const long n = std::min(block, frames - done);
        if (n > 0) {
            float** buffer = vorbis_analysis_buffer(&vd, static_cast<int>(n));
            for (long i = 0; i < n; i++) {
                for (int c = 0; c < channels; c++) {
                    const double f = 1000.0 * (c + 1);
                    // The phase comes from the position in the whole tone, done + i, so the sine
                    // runs on smoothly from block to block.
                    buffer[c][i] = static_cast<float>(0.5 * std::sin(2 * M_PI * f * (done + i) / rate));
                }
            }
            vorbis_analysis_wrote(&vd, static_cast<int>(n));
            done += n;
        }
        else {
            // A count of zero tells the encoder that the input is over. It then marks the last
            // packet, and the page carrying that mark ends the outer loop.
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, nullptr);
            vorbis_bitrate_addblock(&vb);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&vd, &packet)) {
                ogg_stream_packetin(&os, &packet);
                while (ogg_stream_pageout(&os, &page) != 0) {
                    ok = ok && writePage(out, page);
                    if (ogg_page_eos(&page)) eos = true;
                }
            }
        }
    }
    // The stream's parts are cleared before vorbis_info, which the encoder state refers to and
    // which must go last.
    ogg_stream_clear(&os);
    vorbis_block_clear(&vb);
    vorbis_dsp_clear(&vd);
    vorbis_comment_clear(&vc);
    vorbis_info_clear(&vi);
    if (std::fclose(out) != 0) ok = false;
    return ok ? 0 : 1;
}
