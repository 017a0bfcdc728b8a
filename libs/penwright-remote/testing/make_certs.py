# Writes the FTPS test certificates into the folder given: a test CA (ca.der, ca.pem), and server
# certificates with their keys (PEM, certificate then key, in one file each) signed by it:
# ip.pem for 127.0.0.2, name.pem for ftp.test only, expired.pem for 127.0.0.2 but past its dates;
# and self.pem, for 127.0.0.2 but signed by itself.
import datetime
import ipaddress
import sys

from cryptography import x509
from cryptography.hazmat.primitives import hashes, serialization
from cryptography.hazmat.primitives.asymmetric import ec
from cryptography.x509.oid import NameOID


def name(text):
    return x509.Name([x509.NameAttribute(NameOID.COMMON_NAME, text)])


def certificate(subject, key, issuer, issuer_key, sans, start, end, ca=False):
    builder = (x509.CertificateBuilder().subject_name(name(subject)).issuer_name(name(issuer))
               .public_key(key.public_key()).serial_number(x509.random_serial_number())
               .not_valid_before(start).not_valid_after(end)
               .add_extension(x509.BasicConstraints(ca=ca, path_length=None), critical=True))
    if sans:
        builder = builder.add_extension(x509.SubjectAlternativeName(sans), critical=False)
    return builder.sign(issuer_key, hashes.SHA256())


def pem(cert, key):
    return cert.public_bytes(serialization.Encoding.PEM) + key.private_bytes(
        serialization.Encoding.PEM, serialization.PrivateFormat.PKCS8, serialization.NoEncryption())


def main():
    folder = sys.argv[1]
    now = datetime.datetime.now(datetime.timezone.utc)
    day = datetime.timedelta(days=1)
    ca_key = ec.generate_private_key(ec.SECP256R1())
    ca = certificate("Penwright test CA", ca_key, "Penwright test CA", ca_key, None, now - day, now + 30 * day, ca=True)
    with open(f"{folder}/ca.der", "wb") as out:
        out.write(ca.public_bytes(serialization.Encoding.DER))
    with open(f"{folder}/ca.pem", "wb") as out:
        out.write(ca.public_bytes(serialization.Encoding.PEM))
    ip = [x509.IPAddress(ipaddress.ip_address("127.0.0.2"))]
    servers = {
        "ip": ("127.0.0.2", ip, "Penwright test CA", ca_key, now - day, now + 30 * day),
        "name": ("ftp.test", [x509.DNSName("ftp.test")], "Penwright test CA", ca_key, now - day, now + 30 * day),
        "expired": ("127.0.0.2", ip, "Penwright test CA", ca_key, now - 30 * day, now - day),
        "self": ("127.0.0.2", ip, "127.0.0.2", None, now - day, now + 30 * day),
    }
    for file, (subject, sans, issuer, issuer_key, start, end) in servers.items():
        key = ec.generate_private_key(ec.SECP256R1())
        cert = certificate(subject, key, issuer, issuer_key or key, sans, start, end)
        with open(f"{folder}/{file}.pem", "wb") as out:
            out.write(pem(cert, key))


main()
