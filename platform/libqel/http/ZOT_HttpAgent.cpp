#include "libqel/http/ZOT_HttpAgent.h"

#include "libkor/log/ZOT_Report.h"
#include "libkor/text/ZOT_Escape.h"
#include "libqel/http/ZOT_HttpServer.h"

#include <httplib.h>

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <memory>
#include <string>
#include <vector>

namespace {

void SetStatusOnly(httplib::Response& res, int status) {
    res.status = status;
    res.body.clear();
}

// The boundary parameter of a multipart content type, unquoted; empty when there is none.
std::string BoundaryOf(const std::string& contentType) {
    size_t at = 0;
    while ((at = contentType.find("boundary=", at)) != std::string::npos) {
        if (at == 0 || contentType[at - 1] == ';' || contentType[at - 1] == ' ' || contentType[at - 1] == '\t') break;
        at += 9;
    }
    if (at == std::string::npos) return {};
    std::string value = contentType.substr(at + 9);
    if (!value.empty() && value.front() == '"') {
        size_t close = value.find('"', 1);
        return close == std::string::npos ? std::string() : value.substr(1, close - 1);
    }
    size_t end = value.find_first_of("; \t");
    return end == std::string::npos ? value : value.substr(0, end);
}

// A header text for the 259-byte fields: the first value, as sent.
const char* HeaderText(const httplib::Request& req, const char* name, std::string& keep) {
    keep = req.get_header_value(name);
    return keep.c_str();
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    size_t n = strlen(prefix);
    return text.size() >= n && strncasecmp(text.data(), prefix, n) == 0;
}

} // namespace

void ZOT_HttpAgent::Serve(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader) {
    ZOT_HttpRequest request;
    const std::string contentType = req.get_header_value("Content-Type");
    const bool multipart = StartsWithNoCase(contentType, "multipart/form-data");

    // The body is read first whatever the answer, so that the connection stays in step.
    std::string body;
    std::vector<std::unique_ptr<ZOT_HttpPart>> parts;
    bool tooLarge = false;
    if (reader) {
        uint64_t total = 0;
        // true while the bytes are to be kept; past the limit they are read and dropped.
        auto take = [&](size_t n) {
            total += n;
            if (total > ZOT_HttpServer::MAX_BODY_SIZE) tooLarge = true;
            return !tooLarge;
        };
        auto drain = [&] { return total <= ZOT_HttpServer::MAX_DRAINED_SIZE; };
        bool read;
        if (multipart) {
            read = (*reader)(
                [&](const httplib::MultipartFormData& header) {
                    auto part = std::make_unique<ZOT_HttpPart>();
                    part->SetContentName(header.name.c_str());
                    part->SetFileName(header.filename.c_str());
                    part->SetContentType(header.content_type.c_str());
                    std::string disposition = "form-data; name=\"" + header.name + "\"";
                    if (!header.filename.empty()) disposition += "; filename=\"" + header.filename + "\"";
                    part->SetContentDisposition(disposition.c_str());
                    parts.push_back(std::move(part));
                    return true;
                },
                [&](const char* data, size_t n) {
                    if (!take(n)) return drain();
                    if (parts.empty()) return false;
                    parts.back()->AppendData(data, n);
                    return true;
                });
        } else {
            read = (*reader)([&](const char* data, size_t n) {
                if (!take(n)) return drain();
                body.append(data, n);
                return true;
            });
        }
        if (res.status == 413) tooLarge = true; // the library refused a declared length over the limit
        if (tooLarge) {
            SetStatusOnly(res, 413);
            // A body cut short leaves bytes on the connection that no request can follow.
            if (!read) res.set_header("Connection", "close");
            return;
        }
        if (!read) {
            SetStatusOnly(res, 400);
            return;
        }
    } else if (req.body.size() > ZOT_HttpServer::MAX_BODY_SIZE) {
        SetStatusOnly(res, 413);
        return;
    }

    if (m_server->IsStopping()) {
        SetStatusOnly(res, 503);
        res.set_header("Connection", "close");
        return;
    }
    if (req.target.size() > ZOT_HttpServer::MAX_TARGET_LENGTH) {
        SetStatusOnly(res, 414);
        return;
    }
    if (req.method == "GET" || req.method == "HEAD") {
        request.SetMethod(ZOT_HTTP_METHOD_GET);
        request.SetHead(req.method == "HEAD" ? 1 : 0);
    } else if (req.method == "POST") {
        request.SetMethod(ZOT_HTTP_METHOD_POST);
    } else {
        SetStatusOnly(res, 405);
        res.set_header("Allow", "GET, HEAD, POST");
        return;
    }

    std::string keep;
    request.SetUrl(req.target.c_str());
    request.SetUserAgent(HeaderText(req, "User-Agent", keep));
    request.SetHost(HeaderText(req, "Host", keep));
    request.SetReferer(HeaderText(req, "Referer", keep));
    request.SetContentType(contentType.c_str());
    request.SetPeerAddress(req.remote_addr.c_str());
    for (size_t k = 0, n = req.get_header_value_count("Cookie"); k < n; ++k)
        request.ParseCookieHeader(req.get_header_value("Cookie", k));
    if (multipart) {
        request.SetPartBoundary(BoundaryOf(contentType).c_str());
        for (auto& part : parts) {
            if (!part->GetFileName()[0])
                request.GetPostData()->AddField(part->GetContentName(), part->GetData(), part->GetSize(), 0);
            if (request.AddPart(part.get())) part.release();
        }
    } else if (StartsWithNoCase(contentType, "application/x-www-form-urlencoded")) {
        if (!request.ParseUrlEncoded(body)) {
            SetStatusOnly(res, 400);
            return;
        }
    } else if (!body.empty()) {
        request.SetBody(std::move(body));
    }

    ZOT_HttpResponse response;
    tagZOT_HTTP_WEB_DATA webData;
    webData.request = &request;
    webData.response = &response;
    response.GetPage()->SetWebData(&webData);
    int result = 0;
    try {
        result = m_server->HandleRequest(&request, &response);
    } catch (const std::exception& e) {
        ZOT_REPORT(5, "ZOT_HttpAgent::Serve: the handler of %s failed: %s", ZOT_EscapeJson(req.target).c_str(),
                   e.what());
        SetStatusOnly(res, 500);
        return;
    } catch (...) {
        ZOT_REPORT(5, "ZOT_HttpAgent::Serve: the handler of %s failed.", ZOT_EscapeJson(req.target).c_str());
        SetStatusOnly(res, 500);
        return;
    }
    if (!result) {
        SetStatusOnly(res, 404);
        return;
    }
    Send(response, req, res);
}

void ZOT_HttpAgent::Send(ZOT_HttpResponse& response, const httplib::Request& req, httplib::Response& res) {
    ZOT_HttpPage* page = response.GetPage();
    ZOT_HttpData* data = response.GetData();
    res.status = response.GetStatus() ? static_cast<int>(response.GetStatus()) : 200;
    for (const auto& [name, value] : response.GetHeaders())
        res.set_header(name.c_str(), value);
    for (const auto& [name, value] : response.GetCookies())
        res.set_header("Set-Cookie", ZOT_HttpResponse::FormatCookie(name, value, m_server->IsTls()));
    if (data->GetContentDisposition()[0]) res.set_header("Content-Disposition", data->GetContentDisposition());

    if (!page->GetRedirect().empty()) {
        res.status = 302;
        res.set_header("Location", page->GetRedirect());
        res.set_header("Cache-Control", "no-store");
        res.body.clear();
        return;
    }
    switch (response.GetBodyKind()) {
    case ZOT_HTTP_BODY_DATA: {
        const char* type = data->GetContentType();
        if (!type[0]) type = response.GetXmlReply() ? "text/xml; charset=utf-8" : nullptr;
        if (!type) type = ZOT_HttpData::GetContentTypeByName(data->GetLoadedPath());
        res.body = data->TakeBody();
        res.set_header("Content-Type", type ? type : "application/octet-stream");
        res.set_header("Cache-Control", "no-store");
        return;
    }
    case ZOT_HTTP_BODY_FILE: {
        const char* path = response.GetFilePath();
        int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat st;
        if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
            if (fd >= 0) close(fd);
            ZOT_REPORT(4, "ZOT_HttpAgent::Send: cannot open %s for %s", ZOT_EscapeJson(path).c_str(),
                       ZOT_EscapeJson(req.target).c_str());
            SetStatusOnly(res, 404);
            return;
        }
        const char* type = data->GetContentType();
        if (!type[0]) type = ZOT_HttpData::GetContentTypeByName(path);
        // The file goes out in pieces, so that its size costs no memory.
        auto size = static_cast<size_t>(st.st_size);
        res.set_content_provider(
            size, type ? type : "application/octet-stream",
            [fd, size](size_t offset, size_t length, httplib::DataSink& sink) {
                char buffer[65536];
                size_t want = std::min(length, sizeof(buffer));
                ssize_t n;
                do {
                    n = pread(fd, buffer, want, static_cast<off_t>(offset));
                } while (n < 0 && errno == EINTR);
                // A file cut short meanwhile ends the connection rather than send a wrong length.
                if (n <= 0 || offset + static_cast<size_t>(n) > size) return false;
                return sink.write(buffer, static_cast<size_t>(n));
            },
            [fd](bool) { close(fd); });
        return;
    }
    default:
        page->ClosePage();
        res.body = page->TakeText();
        res.set_header("Content-Type", "text/html; charset=utf-8");
        res.set_header("Cache-Control", "no-store");
        return;
    }
}
