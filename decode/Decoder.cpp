#include "decode/Decoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <sys/stat.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The demuxers of the formats Ferlo hands to the decoder; FFmpeg's others
// (playlists, network protocols, images) never see an input.
const char DemuxerList[] = "wav,w64,aiff,au,caf,flac,ogg,mp3,mp2,mov,mp4,m4a,3gp,3g2,mj2,aac,"
                           "asf,ape,wv,mpc,mpc8,tta,matroska,webm,ac3,eac3,dsf,iff,dts";

constexpr int IoBufferSize = 64 * 1024;

int ReadPacket(void* opaque, uint8_t* buffer, int size)
{
    const int got = static_cast<TByteSource*>(opaque)->Read(buffer, size);
    if (got == 0)
        return AVERROR_EOF;
    return got < 0 ? AVERROR(EIO) : got;
}

int64_t SeekPacket(void* opaque, int64_t offset, int whence)
{
    auto* source = static_cast<TByteSource*>(opaque);
    if (whence & AVSEEK_SIZE)
        return source->Size();
    const int64_t at = source->Seek(offset, whence & ~AVSEEK_FORCE);
    return at < 0 ? AVERROR(EIO) : at;
}

// A demuxer that would open a second file (a playlist, a reference) gets
// none: the decoder reads its one source only.
int RefuseOpen(AVFormatContext*, AVIOContext**, const char*, int, AVDictionary**)
{
    return AVERROR(EPERM);
}

TSampleKind KindOf(AVSampleFormat format)
{
    switch (av_get_packed_sample_fmt(format)) {
    case AV_SAMPLE_FMT_U8:
        return TSampleKind::Unsigned8;
    case AV_SAMPLE_FMT_S16:
        return TSampleKind::Signed16;
    case AV_SAMPLE_FMT_S32:
        return TSampleKind::Signed32;
    case AV_SAMPLE_FMT_S64:
        return TSampleKind::Signed64;
    case AV_SAMPLE_FMT_DBL:
        return TSampleKind::Double;
    default:
        return TSampleKind::Float;
    }
}

AVSampleFormat PackedFormatOf(int bits)
{
    return bits == 8 ? AV_SAMPLE_FMT_U8 : bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
}

struct TFormatCloser
{
    void operator()(AVFormatContext* f) const { avformat_close_input(&f); }
};
struct TCodecCloser
{
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct TResamplerCloser
{
    void operator()(SwrContext* s) const { swr_free(&s); }
};
struct TIoCloser
{
    void operator()(AVIOContext* io) const
    {
        if (io)
            av_freep(&io->buffer);
        avio_context_free(&io);
    }
};
struct TPacketCloser
{
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
struct TFrameCloser
{
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};

class TDecodeRun
{
public:
    TDecodeRun(TByteSource& source, const TPcmSink& sink, const TDecodeProgress& progress)
        : m_source(source), m_sink(sink), m_progress(progress)
    {
    }
    ~TDecodeRun() { av_channel_layout_uninit(&m_inLayout); }
    TDecodeResult Run();

private:
    bool Open();
    bool StartOutput(const AVFrame* frame);
    bool Write(const AVFrame* frame); // nullptr: what the resampler still holds
    bool Drain();                     // every frame the decoder has ready
    void Fail(TDecodeExit exit, std::string message);
    void FailBroken();
    double Seconds(int64_t samples) const { return m_rate > 0 ? double(samples) / m_rate : 0; }

    TByteSource& m_source;
    const TPcmSink& m_sink;
    const TDecodeProgress& m_progress;
    TDecodeResult m_result;
    std::unique_ptr<AVIOContext, TIoCloser> m_io;
    std::unique_ptr<AVFormatContext, TFormatCloser> m_format;
    std::unique_ptr<AVCodecContext, TCodecCloser> m_codec;
    std::unique_ptr<SwrContext, TResamplerCloser> m_resampler;
    std::unique_ptr<AVFrame, TFrameCloser> m_frame{av_frame_alloc()};
    std::unique_ptr<AVPacket, TPacketCloser> m_packet{av_packet_alloc()};
    std::vector<uint8_t> m_buffer;
    int64_t m_expected = 0; // the declared or estimated length
    int m_stream = -1;
    int m_rate = 0;
    AVChannelLayout m_inLayout = {};
    AVSampleFormat m_inFormat = AV_SAMPLE_FMT_NONE;
    bool m_started = false;
};

void TDecodeRun::Fail(TDecodeExit exit, std::string message)
{
    if (m_result.Exit != DecodeOk)
        return;
    m_result.Exit = exit;
    m_result.Message = std::move(message);
}

void TDecodeRun::FailBroken()
{
    Fail(DecodeBroken, BrokenText(Seconds(m_result.Samples),
                                  m_result.Declared > 0 ? Seconds(m_result.Declared) : 0));
}

bool TDecodeRun::Open()
{
    if (!m_frame || !m_packet) {
        Fail(DecodeCannotRead, "Zu wenig Speicher");
        return false;
    }
    auto* buffer = static_cast<unsigned char*>(av_malloc(IoBufferSize));
    m_io.reset(
        avio_alloc_context(buffer, IoBufferSize, 0, &m_source, ReadPacket, nullptr, SeekPacket));
    if (!m_io) {
        av_free(buffer);
        Fail(DecodeCannotRead, "Zu wenig Speicher");
        return false;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (!format) {
        Fail(DecodeCannotRead, "Zu wenig Speicher");
        return false;
    }
    format->pb = m_io.get();
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->io_open = RefuseOpen;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "format_whitelist", DemuxerList, 0);
    const int opened = avformat_open_input(&format, "", nullptr, &options);
    av_dict_free(&options);
    if (opened < 0) { // format is freed
        // Damaged, or not audio at all: its first bytes tell.
        unsigned char head[OpenHeadSize];
        size_t got = 0;
        if (m_source.Seek(0, SEEK_SET) == 0)
            for (int n;
                 got < sizeof head && (n = m_source.Read(head + got, int(sizeof head - got))) > 0;)
                got += size_t(n);
        TOpenFault fault = OpenFault(head, got);
        Fail(fault.Exit, std::move(fault.Message));
        return false;
    }
    m_format.reset(format);
    if (avformat_find_stream_info(format, nullptr) < 0) {
        Fail(DecodeCannotRead, "Die Quelldatei ist beschädigt: ihre Spuren sind nicht lesbar");
        return false;
    }
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* s = format->streams[i];
        if (m_stream < 0 && s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO)
            m_stream = int(i);
        else
            s->discard = AVDISCARD_ALL;
    }
    if (m_stream < 0) {
        Fail(DecodeCannotRead, "Die Quelldatei enthält keine Tonspur");
        return false;
    }
    AVStream* stream = format->streams[m_stream];
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec) {
        Fail(DecodeCannotRead, "Die Tonspur der Quelldatei ist in einem unbekannten Format");
        return false;
    }
    m_codec.reset(avcodec_alloc_context3(codec));
    if (!m_codec || avcodec_parameters_to_context(m_codec.get(), stream->codecpar) < 0) {
        Fail(DecodeCannotRead, "Zu wenig Speicher");
        return false;
    }
    // One thread: the confinement allows no new ones.
    m_codec->thread_count = 1;
    m_codec->pkt_timebase = stream->time_base;
    // A damaged source is to be noticed, not smoothed over.
    m_codec->err_recognition |= AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER;
    if (avcodec_open2(m_codec.get(), codec, nullptr) < 0) {
        Fail(DecodeCannotRead, "Die Tonspur der Quelldatei lässt sich nicht dekodieren");
        return false;
    }
    m_rate = m_codec->sample_rate;
    if (m_rate <= 0) {
        Fail(DecodeCannotRead, "Die Tonspur der Quelldatei hat keine Abtastrate");
        return false;
    }

    // The declared length: the stream's, else the container's. Where FFmpeg
    // only estimated it from the bit rate, it is exact for PCM alone; the
    // others' estimate serves the progress line, not the check.
    int64_t length = 0;
    if (stream->duration != AV_NOPTS_VALUE && stream->duration > 0)
        length = av_rescale_q(stream->duration, stream->time_base, AVRational{1, m_rate});
    else if (format->duration != AV_NOPTS_VALUE && format->duration > 0)
        length = av_rescale_q(format->duration, AV_TIME_BASE_Q, AVRational{1, m_rate});
    m_expected = length;
    if (format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE ||
        av_get_bits_per_sample(stream->codecpar->codec_id) > 0)
        m_result.Declared = length;
    return true;
}

bool TDecodeRun::StartOutput(const AVFrame* frame)
{
    m_rate = frame->sample_rate > 0 ? frame->sample_rate : m_rate;
    if (av_channel_layout_copy(&m_inLayout, &frame->ch_layout) < 0 || m_inLayout.nb_channels <= 0) {
        Fail(DecodeCannotRead, "Die Tonspur der Quelldatei hat keine Kanäle");
        return false;
    }
    if (m_inLayout.order == AV_CHANNEL_ORDER_UNSPEC) {
        const int n = m_inLayout.nb_channels;
        av_channel_layout_uninit(&m_inLayout);
        av_channel_layout_default(&m_inLayout, n);
    }
    m_inFormat = AVSampleFormat(frame->format);

    TPcmFormat& out = m_result.Format;
    out.Rate = m_rate;
    out.Channels = OutputChannels(m_inLayout.nb_channels);
    out.Bits = OutputBits(KindOf(m_inFormat));
    AVChannelLayout outLayout;
    av_channel_layout_default(&outLayout, out.Channels);
    SwrContext* resampler = nullptr;
    if (swr_alloc_set_opts2(&resampler, &outLayout, PackedFormatOf(out.Bits), m_rate, &m_inLayout,
                            m_inFormat, m_rate, 0, nullptr) < 0 ||
        swr_init(resampler) < 0) {
        swr_free(&resampler);
        Fail(DecodeCannotRead, "Die Kanäle der Quelldatei lassen sich nicht umsetzen");
        return false;
    }
    m_resampler.reset(resampler);
    const std::vector<unsigned char> header = WaveHeader(out);
    m_started = true;
    if (!m_sink(header.data(), header.size())) {
        Fail(DecodeWriteFailed, "Der Encoder nimmt keine Daten mehr an");
        return false;
    }
    return true;
}

bool TDecodeRun::Write(const AVFrame* frame)
{
    if (frame) {
        if (!m_started && !StartOutput(frame))
            return false;
        // A stream that changes its shape midway is not one the encoder can
        // take as one.
        if (frame->ch_layout.nb_channels != m_inLayout.nb_channels ||
            frame->sample_rate != m_rate || frame->format != m_inFormat) {
            FailBroken();
            return false;
        }
    } else if (!m_started) {
        return true;
    }
    const int inSamples = frame ? frame->nb_samples : 0;
    const int room = swr_get_out_samples(m_resampler.get(), inSamples);
    if (room < 0) {
        FailBroken();
        return false;
    }
    const int frameBytes = m_result.Format.BytesPerFrame();
    m_buffer.resize(size_t(room > 0 ? room : 1) * size_t(frameBytes));
    uint8_t* outPlanes[1] = {m_buffer.data()};
    const int got =
        swr_convert(m_resampler.get(), outPlanes, room,
                    frame ? const_cast<const uint8_t**>(frame->extended_data) : nullptr, inSamples);
    if (got < 0) {
        FailBroken();
        return false;
    }
    if (got > 0 && !m_sink(m_buffer.data(), size_t(got) * size_t(frameBytes))) {
        Fail(DecodeWriteFailed, "Der Encoder nimmt keine Daten mehr an");
        return false;
    }
    m_result.Samples += got;
    if (m_progress)
        m_progress(Seconds(m_result.Samples), Seconds(m_expected));
    return true;
}

bool TDecodeRun::Drain()
{
    for (;;) {
        const int r = avcodec_receive_frame(m_codec.get(), m_frame.get());
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return true;
        if (r < 0 || m_frame->decode_error_flags != 0 || (m_frame->flags & AV_FRAME_FLAG_CORRUPT)) {
            FailBroken();
            return false;
        }
        const bool written = Write(m_frame.get());
        av_frame_unref(m_frame.get());
        if (!written)
            return false;
    }
}

TDecodeResult TDecodeRun::Run()
{
    if (!Open())
        return m_result;
    for (;;) {
        const int r = av_read_frame(m_format.get(), m_packet.get());
        if (r == AVERROR_EOF)
            break;
        if (r < 0) {
            FailBroken();
            return m_result;
        }
        if (m_packet->stream_index != m_stream) {
            av_packet_unref(m_packet.get());
            continue;
        }
        const bool corrupt = m_packet->flags & AV_PKT_FLAG_CORRUPT;
        const int sent = corrupt ? -1 : avcodec_send_packet(m_codec.get(), m_packet.get());
        av_packet_unref(m_packet.get());
        if (sent < 0 && sent != AVERROR(EAGAIN)) {
            FailBroken();
            return m_result;
        }
        if (!Drain())
            return m_result;
    }
    // What the decoder and the converter still hold.
    if (avcodec_send_packet(m_codec.get(), nullptr) < 0 || !Drain() || !Write(nullptr))
        return m_result;
    if (const auto fault = LengthFault(m_result.Samples, m_result.Declared, m_rate))
        Fail(m_result.Samples > 0 || m_result.Declared > 0 ? DecodeBroken : DecodeEmpty, *fault);
    return m_result;
}

} // namespace

int TFileSource::Read(unsigned char* data, int size)
{
    for (;;) {
#ifdef _WIN32
        const int got = ::_read(m_fd, data, unsigned(size));
#else
        const ssize_t got = ::read(m_fd, data, size_t(size));
#endif
        if (got < 0 && errno == EINTR)
            continue;
        return int(got);
    }
}

int64_t TFileSource::Seek(int64_t offset, int whence)
{
#ifdef _WIN32
    return ::_lseeki64(m_fd, offset, whence);
#else
    return ::lseek(m_fd, off_t(offset), whence);
#endif
}

int64_t TFileSource::Size()
{
#ifdef _WIN32
    struct _stat64 info;
    if (::_fstat64(m_fd, &info) != 0)
        return -1;
#else
    struct stat info;
    if (::fstat(m_fd, &info) != 0 || !S_ISREG(info.st_mode))
        return -1;
#endif
    return int64_t(info.st_size);
}

int TMemorySource::Read(unsigned char* data, int size)
{
    const size_t n = std::min(size_t(size), m_size - m_pos);
    if (n == 0)
        return 0;
    std::memcpy(data, m_data + m_pos, n);
    m_pos += n;
    return int(n);
}

int64_t TMemorySource::Seek(int64_t offset, int whence)
{
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? int64_t(m_pos) : int64_t(m_size);
    if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
        return -1;
    const int64_t at = base + offset;
    if (at < 0 || at > int64_t(m_size))
        return -1;
    m_pos = size_t(at);
    return at;
}

TDecodeResult DecodeSource(TByteSource& source, const TPcmSink& sink,
                           const TDecodeProgress& progress)
{
    return TDecodeRun(source, sink, progress).Run();
}

void QuietDecoderLog()
{
    av_log_set_level(AV_LOG_QUIET);
}
