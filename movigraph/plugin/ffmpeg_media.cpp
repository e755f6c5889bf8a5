// The media plug-in module: movie and sound files read with FFmpeg's
// libavformat, frames decoded with libavcodec and turned into 32-bit BGRA
// rows with libswscale. Only plain media files are read: the path is always
// a local file, and playlists, concatenation lists and image sequences,
// which name other files or addresses, are refused.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
#include <libavutil/display.h>
#include <libswscale/swscale.h>
}

#include "media_plugin_api.h"
#include "memory_budget.h"
#include "movigraph_results.h"
#include "picture_limits.h"

struct MovigraphMedia;

namespace {

// The demuxers of movie and sound containers; the best match of a file's
// bytes must be one of them.
constexpr char kContainers[] =
    "mov,matroska,avi,asf,mpeg,mpegts,flv,ogg,nut,mxf,dv,rm,ivf,m4v,h264,hevc,mpegvideo,"
    "wav,w64,aiff,au,caf,mp3,aac,flac,amr,wv,ape";
// Packets read while looking for a frame. A file that yields none within
// them has none worth waiting for; the bound keeps a damaged file from
// being read to its end packet by packet.
constexpr int kMaxPackets = 1 << 15;

struct FormatClose {
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};
struct CodecClose {
    void operator()(AVCodecContext *context) const { avcodec_free_context(&context); }
};
struct FrameFree {
    void operator()(AVFrame *frame) const { av_frame_free(&frame); }
};
struct PacketFree {
    void operator()(AVPacket *packet) const { av_packet_free(&packet); }
};
struct ScaleFree {
    void operator()(SwsContext *context) const { sws_freeContext(context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatClose>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecClose>;
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;
using ScalePtr = std::unique_ptr<SwsContext, ScaleFree>;

// FFmpeg reports every oddity of a damaged file on standard error; the
// library writes no log, so its messages are silenced once, on first use.
void silenceLogs() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

bool isOpenFailure(int status) {
    for (int error : {ENOENT, EACCES, EPERM, EISDIR, ENOTDIR, ELOOP, ENAMETOOLONG})
        if (status == AVERROR(error)) return true;
    return false;
}

bool isVideo(const AVStream *stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

}  // namespace

struct MovigraphMedia {
    std::string path;
    FormatPtr format;
    CodecPtr decoder;
    int videoIndex = -1;
    int quarterTurns = 0;     // of the video stream's frames, to show them upright
    bool positioned = false;  // a frame was read: the next read seeks first
};

namespace {

// True when a video stream's container declares a frame of more pixels than
// `mostPixels`: such a stream is still described (by its declared sides),
// for the library to refuse as too large.
bool declaresLargerFrame(const AVFormatContext &context, int64_t mostPixels) {
    for (unsigned i = 0; i < context.nb_streams; ++i) {
        const AVCodecParameters *codec = context.streams[i]->codecpar;
        if (codec->codec_type == AVMEDIA_TYPE_VIDEO &&
            int64_t(codec->width) * int64_t(codec->height) > mostPixels)
            return true;
    }
    return false;
}

// The clockwise quarter turns that show a stream's frames upright, from its
// display matrix; 0 without one, or for a matrix that turns by no multiple
// of 90 degrees (the frame is then shown as stored).
int quarterTurnsOf(const AVStream *stream) {
    const int32_t *matrix = nullptr;
#if LIBAVFORMAT_VERSION_MAJOR >= 61
    const AVPacketSideData *side =
        av_packet_side_data_get(stream->codecpar->coded_side_data,
                                stream->codecpar->nb_coded_side_data, AV_PKT_DATA_DISPLAYMATRIX);
    if (side && side->size >= 9 * sizeof(int32_t))
        matrix = reinterpret_cast<const int32_t *>(side->data);
#else
    size_t size = 0;
    const uint8_t *side = av_stream_get_side_data(stream, AV_PKT_DATA_DISPLAYMATRIX, &size);
    if (side && size >= 9 * sizeof(int32_t)) matrix = reinterpret_cast<const int32_t *>(side);
#endif
    if (!matrix) return 0;
    // The matrix turns counter-clockwise; the frame is shown turned back.
    const double degrees = -av_display_rotation_get(matrix);
    if (!std::isfinite(degrees)) return 0;
    const double quarters = degrees / 90.0;
    const double nearest = std::round(quarters);
    if (std::fabs(quarters - nearest) > 0.01) return 0;
    return int(((long long)nearest % 4 + 4) % 4);
}

// "YYYY-MM-DD HH:MM:SS" from the ISO 8601 time containers record
// ("2024-05-01T12:34:56.000000Z"); false for anything else.
bool creationTimeOf(const char *recorded, char (&out)[20]) {
    if (!recorded || std::strlen(recorded) < 19) return false;
    static constexpr char kPattern[] = "dddd-dd-ddTdd:dd:dd";
    for (int i = 0; i < 19; ++i) {
        const char c = recorded[i];
        const bool good = kPattern[i] == 'd'   ? c >= '0' && c <= '9'
                          : kPattern[i] == 'T' ? c == 'T' || c == ' '
                                               : c == kPattern[i];
        if (!good) return false;
    }
    std::memcpy(out, recorded, 19);
    out[10] = ' ';
    out[19] = 0;
    return true;
}

int openFormat(MovigraphMedia &media) {
    const std::string url = "file:" + media.path;
    AVDictionary *options = nullptr;
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    av_dict_set(&options, "format_whitelist", kContainers, 0);
    AVFormatContext *context = nullptr;
    const int opened = avformat_open_input(&context, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) return isOpenFailure(opened) ? MG_E_OPEN : MG_E_NOT_MEDIA;
    media.format.reset(context);
    // FFmpeg decodes a frame of each stream to learn what its headers leave
    // out. A frame larger than the memory budget could ever take (the
    // library reserves about ten bytes a pixel for a frame it shows) is not
    // decoded even then: the decoders refuse it, and the library refuses
    // the stream by its sides.
    const int64_t mostPixels = int64_t(std::min<uint64_t>(memoryBudgetLimit() / 10, INT32_MAX));
    std::vector<AVDictionary *> probing(context->nb_streams, nullptr);
    for (AVDictionary *&options : probing) av_dict_set_int(&options, "max_pixels", mostPixels, 0);
    const int probed =
        avformat_find_stream_info(context, probing.empty() ? nullptr : probing.data());
    for (AVDictionary *&options : probing) av_dict_free(&options);
    if (probed < 0 && !declaresLargerFrame(*context, mostPixels)) return MG_E_NOT_MEDIA;
    return MG_OK;
}

void describe(MovigraphMedia &media, MovigraphFacts *facts) {
    std::memset(facts, 0, sizeof(*facts));
    AVFormatContext *context = media.format.get();
    const AVStream *video = nullptr;
    const AVStream *audio = nullptr;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream *stream = context->streams[i];
        const AVCodecParameters *codec = stream->codecpar;
        if (isVideo(stream)) {
            ++facts->videoStreamCount;
            if (!video && codec->width > 0 && codec->height > 0 &&
                avcodec_find_decoder(codec->codec_id)) {
                video = stream;
                media.videoIndex = int(i);
            }
        } else if (codec->codec_type == AVMEDIA_TYPE_AUDIO) {
            ++facts->audioStreamCount;
            if (!audio) audio = stream;
        }
    }
    facts->hasVideo = video != nullptr;
    facts->hasAudio = audio != nullptr;
    if (video) {
        facts->width = video->codecpar->width;
        facts->height = video->codecpar->height;
        facts->quarterTurns = quarterTurnsOf(video);
        media.quarterTurns = facts->quarterTurns;
        AVRational rate = video->avg_frame_rate;
        if (rate.num <= 0 || rate.den <= 0) rate = video->r_frame_rate;
        if (rate.num > 0 && rate.den > 0) {
            facts->frameRateNumerator = rate.num;
            facts->frameRateDenominator = rate.den;
        }
    }
    if (facts->frameRateDenominator == 0) facts->frameRateDenominator = 1;
    if (audio) {
        facts->audioSampleRate = audio->codecpar->sample_rate;
        facts->audioChannels = audio->codecpar->ch_layout.nb_channels;
    }
    facts->durationMs = context->duration != AV_NOPTS_VALUE && context->duration >= 0
                            ? context->duration / (AV_TIME_BASE / 1000)
                            : -1;
    facts->bitRate = context->bit_rate > 0 ? context->bit_rate : 0;
    std::strncpy(facts->formatName, context->iformat->name, sizeof(facts->formatName) - 1);
    // The container's time, else the video stream's (some writers put it
    // on the track only).
    const AVDictionaryEntry *made = av_dict_get(context->metadata, "creation_time", nullptr, 0);
    if (!(made && creationTimeOf(made->value, facts->creationTime)) && video) {
        made = av_dict_get(video->metadata, "creation_time", nullptr, 0);
        if (made) creationTimeOf(made->value, facts->creationTime);
    }
}

int openDecoder(MovigraphMedia &media) {
    const AVCodecParameters *parameters = media.format->streams[media.videoIndex]->codecpar;
    const AVCodec *codec = avcodec_find_decoder(parameters->codec_id);
    if (!codec) return MG_E_NO_FRAME;
    CodecPtr decoder(avcodec_alloc_context3(codec));
    if (!decoder) return MG_E_NO_MEMORY;
    if (avcodec_parameters_to_context(decoder.get(), parameters) < 0) return MG_E_NO_FRAME;
    // One frame is wanted: threads would only delay its output.
    decoder->thread_count = 1;
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return MG_E_NO_FRAME;
    media.decoder = std::move(decoder);
    return MG_OK;
}

// Moves the file to the key frame at or before `seconds`; a file that
// cannot seek is opened again, which puts it at its start.
int seekTo(MovigraphMedia &media, double seconds) {
    const AVStream *stream = media.format->streams[media.videoIndex];
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    const double ticks = seconds / av_q2d(stream->time_base);
    const int64_t target = ticks < double(INT64_MAX / 2) ? start + int64_t(ticks) : INT64_MAX / 2;
    if (av_seek_frame(media.format.get(), media.videoIndex, target, AVSEEK_FLAG_BACKWARD) >= 0) {
        avcodec_flush_buffers(media.decoder.get());
        return MG_OK;
    }
    if (seconds > 0) return MG_OK;  // read on from where the file is
    media.decoder.reset();
    media.format.reset();
    if (int status = openFormat(media); status != MG_OK) return status;
    return openDecoder(media);
}

// The frame's time in seconds from the stream's start, or NaN when unknown.
double frameSeconds(const MovigraphMedia &media, const AVFrame *frame) {
    const AVStream *stream = media.format->streams[media.videoIndex];
    if (frame->best_effort_timestamp == AV_NOPTS_VALUE) return NAN;
    const int64_t start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
    return double(frame->best_effort_timestamp - start) * av_q2d(stream->time_base);
}

// Decodes until the frame shown at `seconds`: the last one that starts at or
// before it. `found` keeps the latest such frame, so that a position past
// the end gives the last frame of the file.
int decodeFrame(MovigraphMedia &media, double seconds, AVFrame *found) {
    PacketPtr packet(av_packet_alloc());
    FramePtr decoded(av_frame_alloc());
    if (!packet || !decoded) return MG_E_NO_MEMORY;
    AVCodecContext *decoder = media.decoder.get();
    // Half a millisecond of slack for times that do not land exactly.
    const double latestStart = seconds + 0.0005;
    bool draining = false;
    for (int read = 0; read < kMaxPackets; ++read) {
        if (!draining) {
            const int status = av_read_frame(media.format.get(), packet.get());
            if (status < 0) {
                draining = true;
                avcodec_send_packet(decoder, nullptr);  // the frames still held
            } else {
                const bool ours = packet->stream_index == media.videoIndex;
                // A packet the decoder refuses is skipped; later ones may decode.
                if (ours) avcodec_send_packet(decoder, packet.get());
                av_packet_unref(packet.get());
                if (!ours) continue;
            }
        }
        int received;
        while ((received = avcodec_receive_frame(decoder, decoded.get())) == 0) {
            const double time = frameSeconds(media, decoded.get());
            const bool later = !std::isnan(time) && time > latestStart;
            // The first frame that decodes stands for any earlier position.
            if (later && found->data[0]) return MG_OK;
            av_frame_unref(found);
            av_frame_move_ref(found, decoded.get());
            if (seconds <= 0 || later || std::isnan(time)) return MG_OK;
        }
        if (draining && received == AVERROR_EOF) break;
        if (draining && received != AVERROR(EAGAIN)) break;
    }
    return found->data[0] ? MG_OK : MG_E_NO_FRAME;
}

// Turns rows of 4-byte pixels, `width` x `height` with the top row first,
// clockwise by `quarterTurns` (1 to 3) into `out`, which holds as many.
void turnPixels(const uint8_t *in, int width, int height, int quarterTurns, uint8_t *out) {
    const auto *source = reinterpret_cast<const uint32_t *>(in);
    auto *target = reinterpret_cast<uint32_t *>(out);
    const size_t w = size_t(width), h = size_t(height);
    for (size_t y = 0; y < h; ++y) {
        const uint32_t *row = source + y * w;
        for (size_t x = 0; x < w; ++x) {
            switch (quarterTurns) {
                case 1:  // the left column becomes the top row: h wide, w high
                    target[x * h + (h - 1 - y)] = row[x];
                    break;
                case 2:
                    target[(h - 1 - y) * w + (w - 1 - x)] = row[x];
                    break;
                default:  // 3: the right column becomes the top row
                    target[(w - 1 - x) * h + y] = row[x];
                    break;
            }
        }
    }
}

int convertFrame(const MovigraphMedia &media, const AVFrame *source, MovigraphAllocate allocate,
                 void *context, MovigraphFrame *frame) {
    const int width = source->width, height = source->height;
    if (width <= 0 || height <= 0) return MG_E_NO_FRAME;
    if (width > PictureLimits::maxSide || height > PictureLimits::maxSide ||
        uint64_t(width) * uint64_t(height) > PictureLimits::maxPixels)
        return MG_E_TOO_LARGE;
    ScalePtr scale(sws_getContext(
        width, height, AVPixelFormat(source->format), width, height, AV_PIX_FMT_BGRA,
        SWS_BILINEAR | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr));
    if (!scale) return MG_E_NO_FRAME;  // a pixel layout the scaler cannot read
    // The frame's own colour matrix and range; files that name none get the
    // scaler's default, as players give them.
    int *inverse, *table, sourceRange, targetRange, brightness, contrast, saturation;
    if (sws_getColorspaceDetails(scale.get(), &inverse, &sourceRange, &table, &targetRange,
                                 &brightness, &contrast, &saturation) >= 0) {
        const int matrix =
            source->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(source->colorspace);
        if (source->color_range == AVCOL_RANGE_JPEG) sourceRange = 1;
        sws_setColorspaceDetails(scale.get(), sws_getCoefficients(matrix), sourceRange, table,
                                 targetRange, brightness, contrast, saturation);
    }
    const size_t stride = size_t(width) * 4;
    const size_t bytes = stride * size_t(height);
    uint8_t *pixels = allocate(context, bytes);
    if (!pixels) return MG_E_NO_MEMORY;
    // A frame to be turned is converted beside its place first (the library
    // counts that copy in its reservation for such streams).
    std::vector<uint8_t> stored(media.quarterTurns ? bytes : 0);
    uint8_t *const targets[4] = {media.quarterTurns ? stored.data() : pixels, nullptr, nullptr,
                                 nullptr};
    const int strides[4] = {int(stride), 0, 0, 0};
    if (sws_scale(scale.get(), source->data, source->linesize, 0, height, targets, strides) !=
        height)
        return MG_E_NO_FRAME;
    if (media.quarterTurns) turnPixels(stored.data(), width, height, media.quarterTurns, pixels);
    const bool sideways = media.quarterTurns % 2 == 1;
    frame->width = sideways ? height : width;
    frame->height = sideways ? width : height;
    const double time = frameSeconds(media, source);
    frame->timeMs = std::isnan(time) || time < 0 ? 0 : int64_t(std::llround(time * 1000.0));
    frame->pixels = pixels;
    return MG_OK;
}

int openMedia(const char *path, MovigraphMedia **media, MovigraphFacts *facts) {
    if (!media || !facts) return MG_E_INVALID_ARG;
    *media = nullptr;
    if (!path || !*path) return MG_E_OPEN;
    silenceLogs();
    try {
        auto opened = std::make_unique<MovigraphMedia>();
        opened->path = path;
        if (int status = openFormat(*opened); status != MG_OK) return status;
        describe(*opened, facts);
        if (!facts->hasVideo && !facts->hasAudio) return MG_E_NOT_MEDIA;
        *media = opened.release();
        return MG_OK;
    } catch (const std::bad_alloc &) {
        return MG_E_NO_MEMORY;
    }
}

int readFrame(MovigraphMedia *media, double seconds, MovigraphAllocate allocate, void *context,
              MovigraphFrame *frame) {
    if (!media || !allocate || !frame) return MG_E_INVALID_ARG;
    if (!std::isfinite(seconds) || seconds < 0) return MG_E_INVALID_ARG;
    if (media->videoIndex < 0) return MG_E_NO_FRAME;
    try {
        if (!media->decoder)
            if (int status = openDecoder(*media); status != MG_OK) return status;
        if (media->positioned || seconds > 0)
            if (int status = seekTo(*media, seconds); status != MG_OK) return status;
        media->positioned = true;
        FramePtr found(av_frame_alloc());
        if (!found) return MG_E_NO_MEMORY;
        if (int status = decodeFrame(*media, seconds, found.get()); status != MG_OK) return status;
        return convertFrame(*media, found.get(), allocate, context, frame);
    } catch (const std::bad_alloc &) {
        return MG_E_NO_MEMORY;
    }
}

void closeMedia(MovigraphMedia *media) { delete media; }

constexpr MovigraphPluginApi kApi = {
    .header = {sizeof(MovigraphPluginApi), MOVIGRAPH_PLUGIN_VERSION, MOVIGRAPH_PLUGIN_KIND},
    .open = &openMedia,
    .readFrame = &readFrame,
    .close = &closeMedia,
};

}  // namespace

extern "C" __attribute__((visibility("default"))) const ExtimageModule *extimage_module(void) {
    return &kApi.header;
}
